// The programs' own icon: a dark tile like the window, with a short list of tools on it.
#pragma once

#include <cstdint>
#include <vector>

namespace iconart {

// The sizes the icon file holds, as Windows asks for them at 100 % to 200 %.
inline constexpr int kAppIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// Straight RGBA, rows top down.
std::vector<std::uint8_t> draw_app_icon(int size);

}  // namespace iconart
