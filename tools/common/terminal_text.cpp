/*
 * Replaces control bytes in UTF-8 text with visible characters, encoding each replacement in UTF-8
 * itself; every other byte, valid or not, is copied unchanged.
 */
#include "terminal_text.h"

namespace tools {

namespace {

// Handles only code points below U+10000, which covers the pictures near U+2400 and U+FFFD that it
// is given.
void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string terminal_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20) {
      // Each C0 byte maps to its picture at U+2400 plus the byte; a tab, 0x09, becomes U+2409.
      append_utf8(&out, 0x2400 + c);
    } else if (c == 0x7F) {
      append_utf8(&out, 0x2421);
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      append_utf8(&out, 0xFFFD);  // U+0080 ... U+009F, the C1 controls
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tools
