// The icon slots of an animation box: pictures at fixed places that report left
// double-clicks and right presses by slot, and play a chosen GIF for good.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "win32/picture.h"
#include "win32/widgets.h"

namespace win32 {

class AnimationBox {
 public:
  AnimationBox(ControlHost& host, const view::Control& box, HWND parent);
  ~AnimationBox();
  AnimationBox(const AnimationBox&) = delete;
  AnimationBox& operator=(const AnimationBox&) = delete;

  HWND handle() const { return box_; }
  int add_slot(int left, int top);
  int slot_count() const { return static_cast<int>(slots_.size()); }
  // Bytes of a PNG or GIF file; empty clears the slot. `animate` plays a GIF's frames.
  void set_picture(int slot, std::string_view bytes, bool animate);
  // Size of what a slot shows (32 x 32 while empty), and whether it plays.
  SIZE slot_size(int slot) const;
  bool playing(int slot) const;
  int shown_frame(int slot) const;
  // The slot at a point of the box, -1 for none.
  int slot_at(POINT p) const;

 private:
  struct Slot {
    int left, top;
    std::unique_ptr<Picture> picture;
    bool playing = false;
  };
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  void paint();
  void next_frame(int slot);

  ControlHost& host_;
  const view::Control& spec_;
  HWND box_ = nullptr;
  std::vector<Slot> slots_;
};

}  // namespace win32
