/*
 * Checks a table alias one character at a time. classify reads one GBK character (one byte below
 * 0x80, otherwise a lead byte with its trail byte) and names its kind. is_valid_alias then rejects
 * an empty alias, any character of kind other, and a digit in first place.
 */
#include "storage/database/alias.h"

namespace storage {
namespace {

enum class Kind { letter, digit, hanzi, other };

// Classifies the character at s[i] and sets its length in bytes.
Kind classify(std::string_view s, size_t i, size_t* len) {
  unsigned char a = static_cast<unsigned char>(s[i]);
  if (a < 0x80) {
    *len = 1;
    if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')) return Kind::letter;
    if (a >= '0' && a <= '9') return Kind::digit;
    return Kind::other;
  }
  // A lead byte outside the double-byte range, or a last byte with no trail byte after it, counts
  // as a one-byte other character, so the alias fails.
  if (a < 0x81 || a > 0xFE || i + 1 >= s.size()) {
    *len = 1;
    return Kind::other;
  }
  unsigned char b = static_cast<unsigned char>(s[i + 1]);
  *len = 2;
  if (b < 0x40 || b == 0x7F || b == 0xFF) return Kind::other;
  if (a == 0xA3) {  // full-width forms
    if ((b >= 0xC1 && b <= 0xDA) || (b >= 0xE1 && b <= 0xFA)) return Kind::letter;
    if (b >= 0xB0 && b <= 0xB9) return Kind::digit;
    return Kind::other;
  }
  if (a >= 0xB0 && a <= 0xF7 && b >= 0xA1) return Kind::hanzi;  // GB2312 characters
  if (a >= 0x81 && a <= 0xA0) return Kind::hanzi;               // GBK extension 3
  if (a >= 0xAA && a <= 0xFE && b <= 0xA0) return Kind::hanzi;  // GBK extension 4
  return Kind::other;
}

}  // namespace

bool is_valid_alias(std::string_view alias) {
  if (alias.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < alias.size()) {
    size_t len;
    Kind k = classify(alias, i, &len);
    // Example: "1a" fails at its first character, while "a1" passes.
    if (k == Kind::other || (first && k == Kind::digit)) return false;
    first = false;
    i += len;
  }
  return true;
}

}  // namespace storage
