// zaz started by Windows: zaz.exe, or zaz.scr as the system starts a screen saver (run,
// preview in the Screen Saver dialog, settings). There is no console: what zaz has to say
// goes into a message box.
#pragma once

namespace saver {

// What zaz does with its command line on Windows, and its exit status. `fly` flies the
// program on the desktop installed and never returns.
int WindowsMain(int argc, char** argv, void (*fly)());

}  // namespace saver
