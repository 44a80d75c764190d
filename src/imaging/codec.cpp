// Decoding of PNG, GIF (first frame, or every frame of an animation) and JPEG pictures, PNG
// encoding, the lifecycle of the layer, scale_image and picture sizes.
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imaging/imaging.h"
#include "imaging/raster.h"

namespace imaging {
namespace detail {

bool Raster::allocate(int w, int h, const DecodeLimits& limits) {
  px.reset();
  width = height = 0;
  if (!limits.allows(w, h)) return false;
  // calloc: large blocks come as fresh zero pages, so a transparent canvas costs nothing
  // until it is drawn on.
  void* p = std::calloc(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 4);
  if (!p) return false;
  px.reset(static_cast<std::uint8_t*>(p));
  width = w;
  height = h;
  return true;
}

bool ByteSource::read_string(std::uint64_t offset, std::size_t n, std::string& out) const {
  if (offset > size() || n > size() - offset) return false;
  out.resize(n);
  return n == 0 || read(offset, out.data(), n);
}

bool MemorySource::read(std::uint64_t offset, void* dst, std::size_t n) const {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  if (n) std::memcpy(dst, bytes_.data() + offset, n);
  return true;
}

Format sniff_format(std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1a\n")) return Format::png;
  if (starts("GIF87a") || starts("GIF89a")) return Format::gif;
  if (starts("\xFF\xD8\xFF")) return Format::jpeg;
  if (starts("BM")) return Format::bmp;
  return Format::unknown;
}

// ---- PNG ----

bool decode_png(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    png_image_free(&img);
    return false;
  }
  // libpng takes the values of a 16-bit file without gAMA or sRGB as linear light, which
  // washes its colours out; they are as sRGB-encoded as an 8-bit file's. Stated chunks win.
  img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!limits.allows(img.width, img.height) || !out.allocate(img.width, img.height, limits)) {
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  int ok = png_image_finish_read(&img, nullptr, out.px.get(),
                                 static_cast<png_int_32>(img.width * 4), nullptr);
  png_image_free(&img);
  if (!ok) out = Raster{};
  return ok != 0;
}

std::string encode_png(const Raster& image) {
  if (image.empty() || image.width <= 0 || image.height <= 0) return {};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  const auto stride = static_cast<png_int_32>(image.width * 4);
  std::string result;
  // Small pictures (all icons) in one pass into a buffer of the worst-case size; larger ones
  // ask libpng for the size first, so that no worst-case buffer is made for them.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(img);
  if (size > (png_alloc_size_t{16} << 20)) {
    size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.px.get(), stride, nullptr)) {
      png_image_free(&img);
      return {};
    }
  }
  try {
    result.resize(size);
  } catch (...) {
    png_image_free(&img);
    return {};
  }
  if (!png_image_write_to_memory(&img, result.data(), &size, 0, image.px.get(), stride, nullptr)) {
    png_image_free(&img);
    return {};
  }
  png_image_free(&img);
  result.resize(size);
  return result;
}

// ---- GIF ----

namespace {

struct GifInput {
  const unsigned char* data;
  std::size_t size, pos;
};

int gif_read(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  if (len <= 0) return 0;
  std::size_t n = std::min(static_cast<std::size_t>(len), in->size - in->pos);
  std::memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

// One image of a GIF and what its graphic control extension says of it.
struct GifImage {
  GifImageDesc desc{};
  const ColorMapObject* map = nullptr;  // valid until the next image is read
  int transparent = -1;
  int disposal = 0;
  int delay_cs = -1;
};

// The images of a GIF one after another, record by record.
class GifReader {
 public:
  explicit GifReader(std::string_view bytes)
      : in_{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0} {
    int err = 0;
    gif_.reset(DGifOpen(&in_, gif_read, &err));
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  bool open() const { return gif_ != nullptr; }

  // Reads on to the next image and the extensions before it; false at the end of the file or
  // on damage.
  bool next(GifImage& image) {
    image = GifImage{};
    while (records_++ < 100000) {
      GifRecordType type;
      if (DGifGetRecordType(gif_.get(), &type) != GIF_OK) return false;
      if (type == TERMINATE_RECORD_TYPE) return false;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &ext) != GIF_OK) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          image.transparent = (ext[1] & 1) ? ext[4] : -1;
          image.disposal = (ext[1] >> 2) & 7;
          image.delay_cs = ext[2] | (ext[3] << 8);
        }
        while (ext) {
          if (DGifGetExtensionNext(gif_.get(), &ext) != GIF_OK) return false;
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) return false;
      if (DGifGetImageDesc(gif_.get()) != GIF_OK) return false;
      image.desc = gif_->Image;
      image.map = gif_->Image.ColorMap ? gif_->Image.ColorMap : gif_->SColorMap;
      return true;
    }
    return false;
  }

  // The logical screen, else the first image's extent from the origin.
  std::pair<int, int> canvas_size(const GifImage& first) const {
    if (gif_->SWidth > 0 && gif_->SHeight > 0) return {gif_->SWidth, gif_->SHeight};
    return {first.desc.Left + first.desc.Width, first.desc.Top + first.desc.Height};
  }

  // Draws the image's pixels onto the canvas at its place, clipped to it; its transparent
  // index leaves the canvas as it was. False when its pixel data is damaged.
  bool draw(const GifImage& image, Raster& canvas) {
    const GifImageDesc& d = image.desc;
    const ColorMapObject* map = image.map;
    std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[d.Width]);
    if (!line || !map) return false;
    auto put_row = [&](int y) {
      int cy = d.Top + y;
      if (cy < 0 || cy >= canvas.height) return;
      std::uint8_t* dst = canvas.row(cy);
      for (int x = 0; x < d.Width; ++x) {
        int cx = d.Left + x;
        if (cx < 0 || cx >= canvas.width) continue;
        int idx = line[x];
        if (idx == image.transparent || idx >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[idx];
        std::uint8_t* p = dst + cx * 4;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    if (d.Interlace) {
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < d.Height; y += step[pass]) {
          if (DGifGetLine(gif_.get(), line.get(), d.Width) != GIF_OK) return false;
          put_row(y);
        }
      }
    } else {
      for (int y = 0; y < d.Height; ++y) {
        if (DGifGetLine(gif_.get(), line.get(), d.Width) != GIF_OK) return false;
        put_row(y);
      }
    }
    return true;
  }

 private:
  GifInput in_;
  std::unique_ptr<GifFileType, GifCloser> gif_;
  int records_ = 0;
};

bool copy_raster(const Raster& from, Raster& to) {
  to = Raster{};
  if (from.empty()) return true;
  const std::size_t n =
      static_cast<std::size_t>(from.width) * static_cast<std::size_t>(from.height) * 4;
  void* p = std::malloc(n);
  if (!p) return false;
  std::memcpy(p, from.px.get(), n);
  to.px.reset(static_cast<std::uint8_t*>(p));
  to.width = from.width;
  to.height = from.height;
  return true;
}

// Disposal 2, restore to background: the image's place becomes transparent (as browsers do).
void clear_place(Raster& canvas, const GifImageDesc& d) {
  const int left = std::max(0, d.Left), right = std::min(canvas.width, d.Left + d.Width);
  const int top = std::max(0, d.Top), bottom = std::min(canvas.height, d.Top + d.Height);
  for (int y = top; y < bottom; ++y)
    if (left < right) std::memset(canvas.row(y) + left * 4, 0, (right - left) * 4);
}

}  // namespace

bool decode_gif(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  GifReader gif(bytes);
  GifImage image;
  if (!gif.open() || !gif.next(image)) return false;
  if (!image.map || !limits.allows(image.desc.Width, image.desc.Height)) return false;
  const auto [cw, ch] = gif.canvas_size(image);
  if (!out.allocate(cw, ch, limits)) return false;
  if (!gif.draw(image, out)) {
    out = Raster{};
    return false;
  }
  return true;
}

bool decode_gif_frames(std::string_view bytes, const DecodeLimits& limits,
                       const AnimationBudget& budget, std::vector<AnimationFrame>& out) {
  out.clear();
  GifReader gif(bytes);
  GifImage image;
  if (!gif.open() || !gif.next(image)) return false;
  if (!image.map || !limits.allows(image.desc.Width, image.desc.Height)) return false;
  const auto [cw, ch] = gif.canvas_size(image);
  Raster canvas;
  if (!canvas.allocate(cw, ch, limits)) return false;
  const std::uint64_t canvas_pixels = std::uint64_t(cw) * std::uint64_t(ch);
  std::uint64_t spent = 0;
  for (;;) {
    // What disposal 3 (restore to previous) gives back after this image.
    Raster before;
    if (image.disposal == 3 && !copy_raster(canvas, before)) break;
    if (!gif.draw(image, canvas)) break;
    const GifImageDesc placed = image.desc;
    const int disposal = image.disposal;
    try {
      out.push_back({std::move(canvas), image.delay_cs});
    } catch (...) {
      break;
    }
    if (out.size() >= static_cast<std::size_t>(std::max(budget.max_frames, 1))) break;
    if (!gif.next(image)) break;
    if (!image.map || !limits.allows(image.desc.Width, image.desc.Height)) break;
    // Every frame after the first costs its canvas and the pixels of its image.
    const std::uint64_t cost =
        canvas_pixels + std::uint64_t(image.desc.Width) * std::uint64_t(image.desc.Height);
    if (spent > budget.max_pixels || cost > budget.max_pixels - spent) break;
    spent += cost;
    if (disposal == 3) {
      canvas = std::move(before);
    } else {
      if (!copy_raster(out.back().canvas, canvas)) break;
      if (disposal == 2) clear_place(canvas, placed);
    }
  }
  return !out.empty();
}

// ---- JPEG ----

bool decode_jpeg(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  if (bytes.size() > 0xFFFFFFFFu) return false;
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  auto size = static_cast<unsigned long>(bytes.size());
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(tj, data, size, &w, &h, &subsamp, &colorspace) == 0 &&
            limits.allows(w, h) && out.allocate(w, h, limits);
  if (ok) {
    // Bounded work on hostile progressive files: at most 500 scans.
    int rc = tjDecompress2(tj, data, size, out.px.get(), w, w * 4, h, TJPF_RGBA,
                           TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT);
    ok = rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
    if (!ok) out = Raster{};
  }
  tjDestroy(tj);
  return ok;
}

bool decode_picture(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  switch (sniff_format(bytes)) {
    case Format::png:
      return decode_png(bytes, limits, out);
    case Format::gif:
      return decode_gif(bytes, limits, out);
    case Format::jpeg:
      return decode_jpeg(bytes, limits, out);
    case Format::bmp:
      return decode_bmp(bytes, limits, out);
    case Format::unknown:
      break;
  }
  return false;
}

}  // namespace detail

// ---- public interface ----

namespace {
std::atomic<bool> g_started{false};
}

bool start_imaging() {
  // libpng must be the version we were built against (the simplified API is 1.6+).
  if (png_access_version_number() < 10600) return false;
  g_started = true;
  return true;
}

void stop_imaging() {
  g_started = false;
}

bool imaging_started() {
  return g_started;
}

std::string scale_image(std::string_view picture_bytes, int width, int height) {
  using namespace detail;
  if (!g_started || !kPictureLimits.allows(width, height)) return {};
  Raster source;
  decode_picture(picture_bytes, kPictureLimits, source);  // undecodable: stays empty
  Raster target;
  if (!stretch(std::move(source), width, height, target)) return {};
  return encode_png(target);
}

ImageSize read_image_size(const std::string& native_path) {
  detail::FileSource src(native_path);
  std::string bytes;
  if (!src.ok() || src.size() > kPictureFileLimit || !src.read_string(0, src.size(), bytes))
    return {};
  return read_image_size_from_bytes(bytes);
}

ImageSize read_image_size_from_bytes(std::string_view bytes) {
  // Decoded, not read from the header: a file cut short or damaged after a sound header is
  // no picture, and the size must be that of what scale_image would draw.
  detail::Raster picture;
  if (!detail::decode_picture(bytes, detail::kPictureLimits, picture)) return {};
  return {picture.width, picture.height};
}

}  // namespace imaging
