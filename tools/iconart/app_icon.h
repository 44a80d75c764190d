// The programs' own icons: a dark tile like the window, with a short list of tools on it (a
// prompt for the command-line programs).
#pragma once

#include <cstdint>
#include <vector>

namespace iconart {

// The sizes the icon file holds, as Windows asks for them at 100 % to 200 %.
inline constexpr int kAppIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// Straight RGBA, rows top down.
std::vector<std::uint8_t> draw_app_icon(int size);

// The command-line programs' variant: the same tile with a prompt instead of the list.
std::vector<std::uint8_t> draw_console_icon(int size);

}  // namespace iconart
