// Code page 936 through iconv. glibc's CP936 table leaves out what Windows' table maps to
// the private use area (the three user-defined areas and 255 empty cells of GBK); those are
// mapped here, so that both systems read and write every code alike.
#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/gbk.h"
#include "platform/utf8.h"

namespace platform {
namespace detail {
namespace {

constexpr const char* kHostCharset = "CP936";

// One converter per direction and thread; iconv_open is far dearer than a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != kNone) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // kNone when the C library lacks the code page; then only ASCII converts.
  iconv_t get() {
    if (cd_ != kNone) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  iconv_t cd_;
};

iconv_t decoder() {
  thread_local Converter c("UTF-8", kHostCharset);
  return c.get();
}
iconv_t encoder() {
  thread_local Converter c(kHostCharset, "UTF-8");
  return c.get();
}

// Code page 936 maps its three user-defined areas to the private use area in order;
// glibc's table leaves them out, so they are mapped here. 0 when `code` is not in them.
char32_t user_defined_to_unicode(unsigned lead, unsigned trail) {
  if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1 && trail <= 0xFE)
    return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1);
  if (lead >= 0xF8 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE)
    return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1);
  if (lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F)
    return 0xE4C6 + (lead - 0xA1) * 96 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
  return 0;
}

bool unicode_to_user_defined(char32_t c, std::string* out) {
  unsigned lead, trail;
  if (c >= 0xE000 && c < 0xE234) {
    lead = 0xAA + (c - 0xE000) / 94, trail = 0xA1 + (c - 0xE000) % 94;
  } else if (c >= 0xE234 && c < 0xE4C6) {
    lead = 0xF8 + (c - 0xE234) / 94, trail = 0xA1 + (c - 0xE234) % 94;
  } else if (c >= 0xE4C6 && c < 0xE766) {
    const unsigned i = (c - 0xE4C6) % 96;
    lead = 0xA1 + (c - 0xE4C6) / 96, trail = i < 0x3F ? 0x40 + i : 0x41 + i;
  } else {
    return false;
  }
  out->push_back(static_cast<char>(lead));
  out->push_back(static_cast<char>(trail));
  return true;
}

// Windows' code page 936 also fills the 255 cells that GBK leaves empty inside its own
// areas, with U+E766 ... U+E864 in the order of the codes; glibc leaves them empty.
struct CellRun {
  std::uint16_t first, last;
};
constexpr CellRun kFilledCells[] = {
    {0xA2AB, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE}, {0xA4F4, 0xA4FE},
    {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
    {0xA6F6, 0xA6FE}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA896, 0xA8A0}, {0xA8BC, 0xA8BC},
    {0xA8BF, 0xA8BF}, {0xA8C1, 0xA8C4}, {0xA8EA, 0xA8FE}, {0xA958, 0xA958}, {0xA95B, 0xA95B},
    {0xA95D, 0xA95F}, {0xA989, 0xA995}, {0xA997, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xD7FA, 0xD7FE},
    {0xFE50, 0xFE7E}, {0xFE80, 0xFEA0}};
constexpr char32_t kFirstFilled = 0xE766, kLastFilled = 0xE864;

char32_t filled_cell_to_unicode(unsigned lead, unsigned trail) {
  const unsigned code = lead << 8 | trail;
  char32_t u = kFirstFilled;
  for (const CellRun& r : kFilledCells) {
    if (code >= r.first && code <= r.last) return u + (code - r.first);
    u += r.last - r.first + 1u;
  }
  return 0;
}

bool unicode_to_filled_cell(char32_t c, std::string* out) {
  if (c < kFirstFilled || c > kLastFilled) return false;
  unsigned i = c - kFirstFilled;
  for (const CellRun& r : kFilledCells) {
    const unsigned n = r.last - r.first + 1u;
    if (i < n) {
      out->push_back(static_cast<char>((r.first + i) >> 8));
      out->push_back(static_cast<char>((r.first + i) & 0xFF));
      return true;
    }
    i -= n;
  }
  return false;
}

// The private-use characters of code page 936 that glibc's table lacks; 0 / false when the
// code or character is none of them.
char32_t private_use_of(unsigned lead, unsigned trail) {
  if (char32_t u = user_defined_to_unicode(lead, trail)) return u;
  return filled_cell_to_unicode(lead, trail);
}
bool append_private_use(char32_t c, std::string* out) {
  return unicode_to_user_defined(c, out) || unicode_to_filled_cell(c, out);
}

}  // namespace

size_t encode_gbk(std::string_view in, std::string* out) {
  iconv_t cd = encoder();
  char buf[1024];
  size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp;
    const size_t n = decode_utf8(in.substr(pos), &cp);
    if (n == 0) return pos;
    // Hand iconv runs of well-formed text; it stops at the first character it cannot map.
    size_t end = pos + n;
    while (end < in.size()) {
      const size_t m = decode_utf8(in.substr(end), &cp);
      if (m == 0) break;
      end += m;
    }
    if (cd == Converter::kNone) {
      for (; pos < end; ++pos) {
        if (static_cast<unsigned char>(in[pos]) >= 0x80) return pos;
        out->push_back(in[pos]);
      }
      continue;
    }
    char* src = const_cast<char*>(in.data() + pos);
    size_t src_left = end - pos;
    while (src_left > 0) {
      char* dst = buf;
      size_t dst_left = sizeof buf;
      const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
      out->append(buf, dst - buf);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // A character glibc has no entry for: the user-defined areas or a real refusal.
      const size_t at = src - in.data();
      const size_t m = decode_utf8(in.substr(at), &cp);
      if (m == 0 || !append_private_use(cp, out)) return at;
      src += m;
      src_left -= m;
    }
    pos = end;
  }
  return std::string_view::npos;
}

}  // namespace detail

std::string gbk_to_utf8(std::string_view gbk) {
  using namespace detail;
  iconv_t cd = decoder();
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  char buf[1024];
  char* src = const_cast<char*>(gbk.data());
  size_t src_left = gbk.size();
  while (src_left > 0) {
    if (cd != Converter::kNone) {
      char* dst = buf;
      size_t dst_left = sizeof buf;
      const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
      out.append(buf, dst - buf);
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    } else if (static_cast<unsigned char>(src[0]) < 0x80) {
      out.push_back(*src++);
      --src_left;
      continue;
    }
    // EILSEQ or a lead byte at the very end (EINVAL): one character that does not decode.
    const auto lead = static_cast<unsigned char>(src[0]);
    size_t taken = 1;
    char32_t c = kReplacement;
    if (is_gbk_lead(lead) && src_left >= 2 && is_gbk_trail(static_cast<unsigned char>(src[1]))) {
      taken = 2;
      if (char32_t u = private_use_of(lead, static_cast<unsigned char>(src[1]))) c = u;
    }
    append_utf8(c, &out);
    src += taken;
    src_left -= taken;
  }
  return out;
}

}  // namespace platform
