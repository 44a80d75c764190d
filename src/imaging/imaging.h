// Icon imaging: the PNG icon codec, picture decoding and scaling, what an icon slot shows,
// file icon extraction and the built-in blank icons.
//
// Every picture travels as a byte string (normally PNG). Paths are native paths in UTF-8.
// Nothing here throws; failures give the empty or transparent results described below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace imaging {

// Lifecycle of the layer. Until start_imaging has run, scale_image and
// extract_file_icon give an empty result; read_image_size works at any time.
bool start_imaging();
void stop_imaging();
bool imaging_started();

// Stretches the whole picture (PNG, GIF first frame, JPEG or BMP) over exactly width x height
// pixels of a transparent RGBA canvas with a smooth filter and encodes an 8-bit RGBA PNG.
// Undecodable or empty input gives a fully transparent picture; only a failure to make or
// encode the canvas (bad size, not started, out of memory) gives an empty string.
std::string scale_image(std::string_view picture_bytes, int width, int height);

struct ImageSize {
  int width = 0, height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
// Picture files are read up to this size; a larger one counts as no picture.
inline constexpr std::size_t kPictureFileLimit = std::size_t{32} << 20;
// No file beyond this holds a picture within the decoding limits, even stored uncompressed
// (2^26 pixels of 4 bytes, and room for its headers): the bound for reading a picture the
// user chose, whose decoding is bounded by its pixels.
inline constexpr std::size_t kLargestPictureFile = (std::size_t{1} << 28) + (std::size_t{1} << 20);
// Size of a PNG, BMP, GIF (its logical screen, else its first frame) or JPEG picture as it
// decodes, within the limits of scale_image. 0 x 0 when the file cannot be read or decoded.
// Bytes already read are bounded by the pixels they decode to, not by their size.
ImageSize read_image_size(const std::string& native_path);
ImageSize read_image_size_from_bytes(std::string_view bytes);

// ---- What an icon slot shows ----
//
// An icon slot of the editor panels is given the bytes of a picture file. Every window shows
// what slot_picture makes of them and draws nothing of its own decoding: the same bytes look
// the same, and a hostile picture has the same outcome, in each of them.
//
// - A picture is PNG, GIF, JPEG or BMP by its signature, decoded by the decoders of this
//   layer. Empty bytes, other bytes, a truncated or damaged picture, and one wider or taller
//   than kSlotPictureLargest are no picture: the slot shows empty (nothing drawn, a
//   kEmptySlotSize square that still takes double-clicks).
// - Still, a picture shows its first frame. Animated (only a GIF can be), every frame is
//   composed as the file says and the frames play in turn for good, whatever loop count the
//   file carries. A frame that is damaged, or beyond kSlotAnimationFrames or
//   kSlotAnimationPixels, ends the animation before it (a file cut short plays what it has);
//   an animation of one frame is a still picture.
// - Each frame shows for its file's delay, at least kLeastFrameDelayMs and at most
//   kLongestFrameDelayMs; a file that states none, or 0 or 1 hundredths ("as fast as you
//   can", made for browsers), shows it kDefaultFrameDelayMs.
// - The slot takes the picture's own size within its box, drawn from the box's left and top
//   at the window's scale and cut at the box's edges (slot_extent).
inline constexpr int kSlotPictureLargest = 4096;
inline constexpr int kSlotAnimationFrames = 1000;
// The pixels of all frames after the first (a 64 MiB budget of RGBA).
inline constexpr std::uint64_t kSlotAnimationPixels = std::uint64_t{1} << 24;
inline constexpr int kLeastFrameDelayMs = 20;
inline constexpr int kDefaultFrameDelayMs = 100;
inline constexpr int kLongestFrameDelayMs = 60000;
inline constexpr int kEmptySlotSize = 32;

struct SlotFrame {
  // Straight (not premultiplied) RGBA, 8 bits a channel, rows top-down, width * 4 bytes a row.
  std::vector<std::uint8_t> rgba;
  int delay_ms = 0;  // how long it shows before the next frame; 0 for a still picture
};
struct SlotPicture {
  int width = 0, height = 0;
  std::vector<SlotFrame> frames;  // none: the slot shows empty; more than one: they play
  bool empty() const { return frames.empty(); }
  bool animated() const { return frames.size() > 1; }
};
SlotPicture slot_picture(std::string_view picture_bytes, bool animate);
// What a slot takes in a box of box_width x box_height: the picture's size within the box,
// kEmptySlotSize square when it shows empty.
ImageSize slot_extent(const SlotPicture& picture, int box_width, int box_height);

// The icon of a file as a PNG of exactly size x size in this order:
// PE files (first icon group), .ico files, shortcuts (icon location, else target), other
// existing files through the theme provider, missing paths the blank file icon.
std::string extract_file_icon(const std::string& native_path, int size);

// Built-in pictures, complete PNG files held byte for byte.
std::string_view default_icon_40();
std::string_view default_icon_48();
// The blank file icon that stands for the shell's default icon of a missing file.
std::string_view blank_file_icon_32();
std::string_view blank_file_icon_48();
// The blank file icon at any size (the 32 or 48 px picture, else the 48 px one scaled).
std::string blank_file_icon(int size);

// The desktop icon theme, injected by the UI layer (on Windows the shell's icons take its
// place: win_shell_icon.h). Returns a PNG (any size; it is scaled to
// size x size) or an empty string when the theme has nothing for the path.
class ThemeIconProvider {
 public:
  virtual ~ThemeIconProvider() = default;
  virtual std::string icon_png(const std::string& native_path, int size) = 0;
};
// Not owned; pass nullptr to remove. The provider must outlive its use.
void set_theme_icon_provider(ThemeIconProvider* provider);

}  // namespace imaging
