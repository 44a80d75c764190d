/*
 * Runs a child window of icon slots. Each slot keeps a layout position, the picture imaging chose
 * for it, a drawn extent and a play flag, and slot i owns timer id i + 1 so WM_TIMER maps straight
 * back to it. set_picture picks what a slot shows and starts the timer for a picture of several
 * frames; next_frame moves on a frame and rearms the timer with that frame's delay. paint draws
 * every slot into an off-screen bitmap at the host's dpi, with the focus line around
 * keyboard_slot_. Mouse and key messages in proc resolve to a slot and leave through report, which
 * drops any index out of range.
 */
#include "win32/animation_box.h"

#include <algorithm>

#include "view/keys.h"
#include "win32/dpi.h"
#include "win32/text.h"

namespace win32 {

namespace {

constexpr wchar_t kSlotsClass[] = L"ToolmgrIconSlots";

}  // namespace

// The box passes itself as the creation parameter, and proc finds it again through owner_of. The
// class carries CS_DBLCLKS so that WM_LBUTTONDBLCLK and WM_RBUTTONDBLCLK reach proc. The window
// starts at its unscaled layout place.
HWND AnimationBox::create(HWND parent) {
  const view::Control& box = entry_;
  register_window_class(kSlotsClass, proc, CS_DBLCLKS);
  box_ = CreateWindowExW(
      0, kSlotsClass, L"", WS_CHILD | WS_CLIPSIBLINGS, box.left, box.top, box.width, box.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(box))), instance(), this);
  return box_;
}

// Stops every slot's timer (ids 1 to slot_count) and clears the window's user data, but only while
// the window still exists.
AnimationBox::~AnimationBox() {
  if (box_ && IsWindow(box_)) {
    for (int i = 0; i < slot_count(); ++i) KillTimer(box_, static_cast<UINT_PTR>(i) + 1);
    SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
  }
}

int AnimationBox::add_slot(int left, int top) {
  // A new slot has no picture and the extent slot_extent gives for an empty picture at the entry's
  // width and height; its index is the last one.
  slots_.push_back({left, top, nullptr, imaging::slot_extent({}, entry_.width, entry_.height)});
  return slot_count() - 1;
}

void AnimationBox::set_picture(int slot, std::string_view bytes, bool animate) {
  if (slot < 0 || slot >= slot_count()) return;
  Slot& s = slots_[slot];
  // Any running animation stops before the new picture is chosen, so a still or empty picture
  // leaves the slot with no timer.
  KillTimer(box_, static_cast<UINT_PTR>(slot) + 1);
  s.playing = false;
  // What the slot shows is imaging's rule; the box only draws it.
  const imaging::SlotPicture shown = imaging::slot_picture(bytes, animate);
  s.extent = imaging::slot_extent(shown, entry_.width, entry_.height);
  s.picture = Picture::of(shown);
  // Records that bytes came in even when slot_picture yields nothing to draw, so has_picture can
  // be true while shown_frame is -1.
  s.given = !bytes.empty();
  // The slot repeats a chosen animation for good, whatever loop count the file carries.
  if (s.picture && s.picture->frame_count() > 1) {
    s.playing = true;
    // The timer id is slot + 1, which keeps id 0 unused: slot 2 runs timer 3, and WM_TIMER
    // subtracts 1 to get back to slot 2. The first tick comes after the delay of the frame now
    // shown.
    SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
             nullptr);
  }
  InvalidateRect(box_, nullptr, TRUE);
}

void AnimationBox::next_frame(int slot) {
  Slot& s = slots_[slot];
  if (!s.playing || !s.picture) return;
  // Wraps modulo frame_count: with 4 frames, frame 3 goes to 0, so the loop never ends.
  s.picture->select_frame((s.picture->frame() + 1) % s.picture->frame_count());
  // SetTimer on the same id replaces the running timer, so each frame's own delay sets when the
  // next one comes.
  SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
           nullptr);
  // No erase is asked for, because paint fills the whole buffer itself.
  InvalidateRect(box_, nullptr, FALSE);
}

SIZE AnimationBox::slot_size(int slot) const {
  if (slot < 0 || slot >= slot_count()) return {0, 0};
  // An empty slot still takes a double-click.
  return {slots_[slot].extent.width, slots_[slot].extent.height};
}

bool AnimationBox::playing(int slot) const {
  return slot >= 0 && slot < slot_count() && slots_[slot].playing;
}

int AnimationBox::shown_frame(int slot) const {
  if (slot < 0 || slot >= slot_count() || !slots_[slot].picture) return -1;
  return slots_[slot].picture->frame();
}

int AnimationBox::frame_count(int slot) const {
  if (slot < 0 || slot >= slot_count() || !slots_[slot].picture) return 0;
  return slots_[slot].picture->frame_count();
}

RECT AnimationBox::slot_rect(int slot) const {
  if (slot < 0 || slot >= slot_count()) return {};
  const SIZE size = slot_size(slot);
  const int dpi = host_.dpi();
  // Position and size are scaled separately. At 144 dpi, left 10 gives scaled 15 ((1440 + 48) /
  // 96), and width 32 gives 48.
  const int left = scaled(slots_[slot].left, dpi), top = scaled(slots_[slot].top, dpi);
  return {left, top, left + scaled(size.cx, dpi), top + scaled(size.cy, dpi)};
}

// Walks from the last slot down. Where slots overlap, the later one wins, and paint draws that one
// on top.
int AnimationBox::slot_at(POINT p) const {
  for (int i = slot_count() - 1; i >= 0; --i) {
    const RECT r = slot_rect(i);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void AnimationBox::report(view::Event event, int slot) {
  // A click outside every slot arrives as -1 and is dropped here, so Control::report only ever
  // sees a real slot index.
  if (slot >= 0 && slot < slot_count()) Control::report(event, slot);
}

namespace {

// A key as view::slot_event_for_key names it.
std::string_view slot_key_name(WPARAM key) {
  switch (key) {
    case VK_RETURN:
      return "Enter";
    case VK_SPACE:
      return "Space";
    case VK_DELETE:
      return "Delete";
    case VK_APPS:
      return "Menu";
    case VK_F10:
      // GetKeyState sets the high bit while Shift is down, which reads as a negative value; F10
      // without Shift names no key.
      return GetKeyState(VK_SHIFT) < 0 ? "Shift+F10" : "";
    default:
      return "";
  }
}

}  // namespace

bool AnimationBox::on_key(WPARAM key) {
  if (key == VK_LEFT || key == VK_RIGHT) {
    if (slot_count() == 0) return true;
    // Adding slot_count - 1 steps back one slot without going negative. With 3 slots, Left from 0
    // gives (0 + 2) % 3 = 2, and Right from 2 gives 0.
    keyboard_slot_ = (keyboard_slot_ + (key == VK_LEFT ? slot_count() - 1 : 1)) % slot_count();
    InvalidateRect(box_, nullptr, FALSE);
    // A screen reader follows the keyboard from slot to slot.
    NotifyWinEvent(EVENT_OBJECT_FOCUS, box_, OBJID_CLIENT, keyboard_slot_ + 1);
    return true;
  }
  // Keys with no event return false, and proc then hands them to DefWindowProcW.
  const std::optional<view::Event> event = view::slot_event_for_key(slot_key_name(key));
  if (!event) return false;
  report(*event, keyboard_slot_);
  return true;
}

void AnimationBox::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box_, &ps);
  RECT r;
  GetClientRect(box_, &r);
  // Drawn off screen first: an animation does not flicker.
  HDC buffer = CreateCompatibleDC(dc);
  // The bitmap is made compatible with the window's dc, not the memory dc, which starts with a
  // one-pixel monochrome bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(buffer, bitmap);
  const view::ControlColours colours = host_.colours_of(entry_);
  HBRUSH background = CreateSolidBrush(colour_ref(colours.background));
  FillRect(buffer, &r, background);
  DeleteObject(background);
  for (int i = 0; i < slot_count(); ++i) {
    const Slot& s = slots_[i];
    if (!s.picture) continue;
    const RECT place = slot_rect(i);
    s.picture->draw(buffer, place.left, place.top, place.right - place.left,
                    place.bottom - place.top, host_.dpi());
  }
  // The keyboard's slot, while the box has it: a line around the slot (inside the box).
  if (GetFocus() == box_ && keyboard_slot_ < slot_count()) {
    RECT line = slot_rect(keyboard_slot_);
    // Clipping to the client area keeps all four sides of the line visible when a slot reaches
    // past the box's edge.
    IntersectRect(&line, &line, &r);
    for (int i = 0; i < line_width(host_.dpi()); ++i) {
      // Each pass draws a one-pixel frame and shrinks the rectangle by one, so the line grows
      // inward to line_width pixels.
      FrameRect(buffer, &line, host_.brush(colours.focus_line));
      InflateRect(&line, -1, -1);
    }
  }
  // One copy puts the whole frame on screen. The buffer's first bitmap is selected back before the
  // drawn one is deleted.
  BitBlt(dc, 0, 0, r.right, r.bottom, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(bitmap);
  DeleteDC(buffer);
  EndPaint(box_, &ps);
}

LRESULT CALLBACK AnimationBox::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<AnimationBox>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The signed 16-bit casts keep coordinates left of or above the window negative.
  const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  switch (message) {
    case WM_PAINT:
      self->paint();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since paint covers every pixel itself.
      return 1;
    case WM_TIMER:
      // Timer ids outside 1 to slot_count are ignored.
      if (wparam >= 1 && static_cast<int>(wparam) <= self->slot_count())
        self->next_frame(static_cast<int>(wparam) - 1);
      return 0;
    case WM_LBUTTONDOWN:
      // A click takes the keyboard to the slot clicked.
      if (const int slot = self->slot_at(at); slot >= 0) self->keyboard_slot_ = slot;
      // Any click takes the focus, even one away from every slot.
      SetFocus(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDBLCLK:
      self->report(view::Event::slot_double_clicked, self->slot_at(at));
      return 0;
    // A double-click comes in place of the second press, so a right one is a right press.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      self->report(view::Event::slot_right_pressed, self->slot_at(at));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (self->on_key(wparam)) return 0;
      break;
    // The context key was taken as its key press; the menu it would ask for is that.
    case WM_CONTEXTMENU:
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog manager to pass the arrow keys here rather than use them to move between
      // controls.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace win32
