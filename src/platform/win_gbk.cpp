// Code page 936 through the Windows conversion functions: MB_ERR_INVALID_CHARS so that a
// byte sequence outside the code page is reported rather than replaced, and
// WC_NO_BEST_FIT_CHARS with the default-character flag so that a character without a GBK
// form is refused rather than written as '?' or a look-alike.
//
// Windows' table maps the user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and GBK's 255
// empty cells to the private use area U+E000-U+E864, the mapping posix_gbk.cpp adds to
// glibc's table. It also writes U+F8F5 as the single byte FF, which no code page 936 text
// reads back; whatever does not read back as written is refused, as on Linux.
#include <windows.h>

#include <string>

#include "platform/code_page.h"
#include "platform/gbk.h"
#include "platform/utf8.h"

namespace platform {
namespace detail {
namespace {

constexpr UINT kCodePage = 936;

// The UTF-16 of whole characters of code page 936; false when a byte does not decode.
bool decode_run(std::string_view gbk, std::u16string* wide) {
  wide->clear();
  if (gbk.empty()) return true;
  const int in = static_cast<int>(gbk.size());
  const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, gbk.data(), in, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, gbk.data(), in,
                             reinterpret_cast<wchar_t*>(wide->data()), n) == n;
}

// Appends the GBK of UTF-16 text; false (with *out as it was) when a character has none.
bool encode_run(const std::u16string& wide, std::string* out) {
  if (wide.empty()) return true;
  const auto* w = reinterpret_cast<const wchar_t*>(wide.data());
  const int in = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  const int n =
      WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, w, in, nullptr, 0, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  const std::size_t at = out->size();
  out->resize(at + static_cast<std::size_t>(n));
  std::u16string back;
  if (WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, w, in, out->data() + at, n, nullptr,
                          &defaulted) != n ||
      defaulted || !decode_run(std::string_view(*out).substr(at), &back) || back != wide) {
    out->resize(at);
    return false;
  }
  return true;
}

// Length of the character at the start of `gbk` by the double-byte rule alone.
std::size_t character_length(std::string_view gbk) {
  const auto lead = static_cast<unsigned char>(gbk[0]);
  if (is_gbk_lead(lead) && gbk.size() >= 2 && is_gbk_trail(static_cast<unsigned char>(gbk[1])))
    return 2;
  return 1;
}

}  // namespace

std::size_t encode_gbk(std::string_view utf8, std::string* out) {
  // Our own UTF-8 decoder decides what is malformed, as on every system.
  std::u16string wide;
  wide.reserve(utf8.size());
  std::size_t pos = 0;
  char32_t cp;
  while (pos < utf8.size()) {
    const std::size_t n = decode_utf8(utf8.substr(pos), &cp);
    if (n == 0) break;
    append_utf16(cp, &wide);
    pos += n;
  }
  if (pos == utf8.size() && encode_run(wide, out)) return std::string_view::npos;
  // Something is refused: convert character by character to find the first one.
  for (pos = 0; pos < utf8.size();) {
    const std::size_t n = decode_utf8(utf8.substr(pos), &cp);
    if (n == 0) return pos;
    wide.clear();
    append_utf16(cp, &wide);
    if (!encode_run(wide, out)) return pos;
    pos += n;
  }
  return std::string_view::npos;
}

}  // namespace detail

std::string gbk_to_utf8(std::string_view gbk) {
  using namespace detail;
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  std::u16string wide;
  if (decode_run(gbk, &wide)) {
    append_utf16_as_utf8(wide.data(), wide.size(), &out);
    return out;
  }
  // Some character does not decode: one U+FFFD for each such character, the rest as it is.
  for (std::size_t pos = 0; pos < gbk.size();) {
    const std::size_t n = character_length(gbk.substr(pos));
    if (decode_run(gbk.substr(pos, n), &wide)) {
      append_utf16_as_utf8(wide.data(), wide.size(), &out);
    } else {
      append_utf8(kReplacement, &out);
    }
    pos += n;
  }
  return out;
}

}  // namespace platform
