/*
 * Upper-cases and compares host-form GBK paths character by character: gbk_char_size steps over
 * whole GBK characters, windows_upper maps ASCII letters and the letter pairs in kLetterRanges,
 * and same_path, path_ends_with and find_in_path compare either the bytes as given or both sides
 * upper-cased, always at character boundaries.
 */
#include "platform/path_case.h"

namespace platform {

namespace {

// GBK's small letters with their capitals in GBK: the second byte moves by `shift` within
// the same first byte.
struct LetterRange {
  unsigned char lead, first, last;
  int shift;
};
constexpr LetterRange kLetterRanges[] = {
    {0xA2, 0xA1, 0xAA, +0x50},  // ⅰ-ⅹ -> Ⅰ-Ⅹ
    {0xA3, 0xE1, 0xFA, -0x20},  // ａ-ｚ -> Ａ-Ｚ
    {0xA6, 0xC1, 0xD8, -0x20},  // α-ω -> Α-Ω
    {0xA7, 0xD1, 0xF1, -0x30},  // а-я (ё among them) -> А-Я
};

bool trail_byte(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

}  // namespace

size_t gbk_char_size(std::string_view t, size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  // A byte outside the lead range, a lead byte at the end of the text, or one not followed by a
  // trail byte counts as a single byte.
  if (c < 0x81 || c > 0xFE || i + 1 >= t.size()) return 1;
  return trail_byte(static_cast<unsigned char>(t[i + 1])) ? 2 : 1;
}

std::string windows_upper(std::string_view gbk) {
  std::string out(gbk);
  for (size_t i = 0; i < out.size();) {
    const size_t n = gbk_char_size(out, i);
    auto& b0 = reinterpret_cast<unsigned char&>(out[i]);
    if (n == 1) {
      if (b0 >= 'a' && b0 <= 'z') b0 = static_cast<unsigned char>(b0 - 'a' + 'A');
    } else {
      auto& b1 = reinterpret_cast<unsigned char&>(out[i + 1]);
      for (const LetterRange& r : kLetterRanges)
        if (b0 == r.lead && b1 >= r.first && b1 <= r.last) {
          // Example: full-width ａ is A3 E1; the shift of -0x20 gives A3 C1, full-width Ａ, with the
          // length unchanged.
          b1 = static_cast<unsigned char>(b1 + r.shift);
          break;
        }
    }
    i += n;
  }
  return out;
}

bool same_path(std::string_view a, std::string_view b, PathCase rule) {
  // Upper-casing keeps lengths, so strings of different sizes can never match.
  if (rule == PathCase::exact || a.size() != b.size()) return a == b;
  return windows_upper(a) == windows_upper(b);
}

bool path_ends_with(std::string_view path, std::string_view suffix, PathCase rule) {
  if (suffix.size() > path.size()) return false;
  // The suffix must start a character of the path, not sit on a trail byte.
  const size_t start = path.size() - suffix.size();
  size_t i = 0;
  while (i < start) i += gbk_char_size(path, i);
  // If the character walk overshoots start, start lies on a trail byte and there is no match.
  return i == start && same_path(path.substr(start), suffix, rule);
}

size_t find_in_path(std::string_view path, std::string_view part, size_t from, PathCase rule) {
  if (part.empty()) return std::string_view::npos;
  const std::string upper_path = rule == PathCase::windows ? windows_upper(path) : std::string();
  const std::string upper_part = rule == PathCase::windows ? windows_upper(part) : std::string();
  const std::string_view p = rule == PathCase::windows ? std::string_view(upper_path) : path;
  const std::string_view s = rule == PathCase::windows ? std::string_view(upper_part) : part;
  // Walking from zero rather than jumping to from keeps i on a character boundary; a from inside a
  // character moves on to the next one.
  size_t i = 0;
  while (i < from && i < p.size()) i += gbk_char_size(p, i);
  for (; i < p.size(); i += gbk_char_size(p, i))
    if (p.substr(i, s.size()) == s) return i;
  return std::string_view::npos;
}

}  // namespace platform
