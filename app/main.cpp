// zaz: a flying saucer over the desktop. With no argument it flies at once; the options
// (the screen saver's --idle, --help, --version) are the saver room's.
#include "app/unit1.h"
#include "platform/port.h"
#include "saver/saver_main.h"

int main(int argc, char** argv) {
  if (argc > 1) return saver::Main(argc, argv);
  platform::InstallDesktop();
  CreateApplication();
  ProgramMain();
}
