// What the screen saver's start-up asks of Windows beyond the port: the program's own file,
// a message box, whether a window handle names a window.
#pragma once

#include <cstdint>
#include <string>

namespace platform::win32 {

// The path of the program's file as the system loaded it (UTF-8); empty where it cannot say.
std::string ProgramFile();

// True where `window` is a window handle that names a window now.
bool IsLiveWindow(std::uint64_t window);

// A modal message box owned by `owner` (or by the window in the foreground where that is 0
// or no window), titled "zaz", with an information icon or, for a `fault`, an error icon;
// returns once it is dismissed.
void ShowMessage(std::uint64_t owner, const std::string& text, bool fault);

}  // namespace platform::win32
