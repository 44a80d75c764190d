// Windows keeps a few names for devices in every folder: "CON", "NUL", "COM1" and the others
// stand for the device with any extension and any letter case ("con.png" is the console), so
// a file that must open on Windows never takes one. Files made on Linux travel there too.
#pragma once

#include <array>
#include <string_view>

#include "platform/ascii.h"

namespace platform {

// The name's part before its first dot (trailing spaces dropped, as Windows drops them) is a
// device's name.
constexpr bool is_device_name(std::string_view file_name) {
  std::string_view base = file_name.substr(0, file_name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view name : kNames)
    if (ascii_iequal(base, name)) return true;
  // COM and LPT with a digit, the superscript ones included (UTF-8).
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3), number = base.substr(3);
  if (!ascii_iequal(stem, "COM") && !ascii_iequal(stem, "LPT")) return false;
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
}

}  // namespace platform
