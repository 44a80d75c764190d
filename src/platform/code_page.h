// The one piece of text conversion each system does its own way: code page 936 itself
// (posix_gbk.cpp through iconv, win_gbk.cpp through the Windows conversion functions).
// gbk_to_utf8 (gbk.h) is defined beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

// Appends the GBK form of `utf8` to *out. At the first character without one (or the first
// malformed sequence) it stops and returns that character's byte offset; npos when the whole
// text was converted.
std::size_t encode_gbk(std::string_view utf8, std::string* out);

// GBK's double-byte rule: a lead byte 0x81-0xFE takes the next byte as its trail when that
// is 0x40-0x7E or 0x80-0xFE.
inline bool is_gbk_lead(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}
inline bool is_gbk_trail(unsigned char t) {
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE);
}

}  // namespace platform::detail
