// A picture of a window as it shows on screen, saved as a PNG file: for screenshots taken
// where no one can look at the screen.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The whole window, frame and menu bar included; false when it cannot be saved.
bool save_window_picture(HWND window, const std::string& native_path);

}  // namespace win32
