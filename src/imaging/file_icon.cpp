// The icon of a file, and the built-in pictures.
//
// Order: a PE file's first icon group; an .ico file; a shortcut's icon location
// (none when that icon file has no icon at the link's index), else its target; any other
// existing file or folder through the injected theme provider; the blank file icon for an
// empty or missing path and whenever nothing else gives an icon.
//
// Windows paths inside a shortcut are mapped to native paths by the link reader's rules
// (platform/shortcut.h; each system has its own). The target is tried first as stored,
// then through the link's RELATIVE_PATH string, as the shell does when the absolute
// target is gone.
#include <atomic>
#include <cstring>

#include "imaging/imaging.h"
#include "imaging/raster.h"
#include "platform/file_access.h"
#include "platform/shortcut.h"

namespace imaging {
namespace detail {

extern const unsigned char kDefaultIcon40[];
extern const std::size_t kDefaultIcon40Size;
extern const unsigned char kDefaultIcon48[];
extern const std::size_t kDefaultIcon48Size;
extern const unsigned char kBlankFileIcon32[];
extern const std::size_t kBlankFileIcon32Size;
extern const unsigned char kBlankFileIcon48[];
extern const std::size_t kBlankFileIcon48Size;

namespace {

std::atomic<ThemeIconProvider*> g_provider{nullptr};

bool exists(const std::string& path) {
  return platform::path_kind(path) != platform::PathKind::missing;
}

std::string fit(Raster r, int size) {
  if (r.width == size && r.height == size) return encode_png(r);
  Raster out;
  if (!stretch(std::move(r), size, size, out)) return {};
  return encode_png(out);
}

bool is_shell_link(const ByteSource& src) {
  static const unsigned char head[20] = {0x4C, 0,    0,    0,    0x01, 0x14, 0x02,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  unsigned char b[20];
  return src.read(0, b, 20) && std::memcmp(b, head, 20) == 0;
}

std::string icon_of(const std::string& path, int size, int depth);

// The icon at a shortcut's icon location: the index-th group of a PE file (a negative index:
// the group with that id), the one icon of an .ico file, else the icon of whatever file it
// is. Empty when an icon file has no icon there, so that the target's icon is taken.
std::string location_icon(const std::string& path, int size, int index, int depth) {
  FileSource src(path);
  Raster r;
  if (src.ok() && is_pe(src)) {
    if (!load_pe_icon(src, size, index, r)) return {};
  } else if (src.ok() && is_ico(src)) {
    if (index > 0 || !load_ico_icon(src, size, r)) return {};
  } else {
    return icon_of(path, size, depth + 1);
  }
  return fit(std::move(r), size);
}

std::string shortcut_icon(const std::string& path, int size, int depth) {
  platform::ShellLink link;
  if (!platform::read_shell_link(path, &link)) return {};
  const std::string icon = platform::link_path_to_native(link.icon_location, path);
  if (exists(icon)) {
    std::string png = location_icon(icon, size, link.icon_index, depth);
    if (!png.empty()) return png;
  }
  const std::string target = platform::link_target_file(link, path);
  if (!target.empty()) return icon_of(target, size, depth + 1);
  return blank_file_icon(size);
}

std::string icon_of(const std::string& path, int size, int depth) {
  const platform::PathKind kind = platform::path_kind(path);
  if (kind == platform::PathKind::missing) return blank_file_icon(size);
  if (kind == platform::PathKind::file) {
    FileSource src(path);
    if (src.ok()) {
      Raster r;
      if (is_pe(src)) {
        if (load_pe_icon(src, size, 0, r)) return fit(std::move(r), size);
      } else if (is_ico(src)) {
        if (load_ico_icon(src, size, r)) return fit(std::move(r), size);
      } else if (is_shell_link(src) && depth < 3) {
        std::string png = shortcut_icon(path, size, depth);
        if (!png.empty()) return png;
      }
    }
  }
  if (ThemeIconProvider* provider = g_provider.load()) {
    std::string png = provider->icon_png(path, size);
    Raster r;
    if (!png.empty() && decode_picture(png, kPictureLimits, r)) {
      std::string out = fit(std::move(r), size);
      if (!out.empty()) return out;
    }
  }
  return blank_file_icon(size);
}

std::string_view bytes_of(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace
}  // namespace detail

std::string_view default_icon_40() {
  return detail::bytes_of(detail::kDefaultIcon40, detail::kDefaultIcon40Size);
}
std::string_view default_icon_48() {
  return detail::bytes_of(detail::kDefaultIcon48, detail::kDefaultIcon48Size);
}
std::string_view blank_file_icon_32() {
  return detail::bytes_of(detail::kBlankFileIcon32, detail::kBlankFileIcon32Size);
}
std::string_view blank_file_icon_48() {
  return detail::bytes_of(detail::kBlankFileIcon48, detail::kBlankFileIcon48Size);
}

std::string blank_file_icon(int size) {
  if (size == 32) return std::string(blank_file_icon_32());
  if (size == 48) return std::string(blank_file_icon_48());
  detail::Raster r;
  if (!detail::decode_png(blank_file_icon_48(), detail::kIconLimits, r)) return {};
  return detail::fit(std::move(r), size);
}

void set_theme_icon_provider(ThemeIconProvider* provider) {
  detail::g_provider = provider;
}

std::string extract_file_icon(const std::string& native_path, int size) {
  if (!imaging_started() || size < 1 || size > detail::kIconLimits.max_dimension) return {};
  return detail::icon_of(native_path, size, 0);
}

}  // namespace imaging
