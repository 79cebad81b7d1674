// zaz: a flying saucer over the desktop. Takes no command line.
#include "app/unit1.h"
#include "platform/port.h"

int main() {
  platform::InstallDesktop();
  CreateApplication();
  ProgramMain();
}
