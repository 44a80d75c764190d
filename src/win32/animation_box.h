// The icon slots of an animation box: pictures at fixed places that report left
// double-clicks and right presses by slot, and play a chosen GIF for good. What a slot shows
// is imaging::slot_picture's; each picture is drawn at its own size times the window's scale. From
// the keyboard the box is one stop: Left and Right choose a slot, the slots' keys
// (view::slot_event_for_key) act on it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "win32/picture.h"
#include "win32/widgets.h"

namespace win32 {

class AnimationBox : public Control {
 public:
  using Control::Control;
  ~AnimationBox() override;

  HWND create(HWND parent) override;
  HWND handle() const override { return box_; }
  int add_slot(int left, int top);
  int slot_count() const { return static_cast<int>(slots_.size()); }
  // Bytes of a picture file; empty clears the slot. What it shows is imaging::slot_picture's
  // (`animate` plays a GIF's frames).
  void set_picture(int slot, std::string_view bytes, bool animate);
  // Size of what a slot shows in layout pixels (32 x 32 while empty), and whether it plays.
  SIZE slot_size(int slot) const;
  // Where a slot is drawn in the box now, at the window's scale.
  RECT slot_rect(int slot) const;
  bool playing(int slot) const;
  // Whether a slot was given a picture (what a screen reader says of it), shown or not.
  bool has_picture(int slot) const {
    return slot >= 0 && slot < slot_count() && slots_[slot].given;
  }
  // The frame a slot shows, -1 while it shows empty; how many it plays in turn.
  int shown_frame(int slot) const;
  int frame_count(int slot) const;
  // The slot at a point of the box, -1 for none.
  int slot_at(POINT p) const;
  // The slot the keyboard acts on.
  int keyboard_slot() const { return keyboard_slot_; }

 private:
  struct Slot {
    int left, top;
    std::unique_ptr<Picture> picture;
    imaging::ImageSize extent;  // imaging::slot_extent of what it shows
    bool playing = false;
    bool given = false;
  };
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  void paint();
  void next_frame(int slot);
  bool on_key(WPARAM key);
  void report(view::Event event, int slot);

  HWND box_ = nullptr;
  std::vector<Slot> slots_;
  int keyboard_slot_ = 0;
};

}  // namespace win32
