#include "win32/animation_box.h"

#include <algorithm>

#include "win32/text.h"

namespace win32 {

namespace {

constexpr wchar_t kSlotsClass[] = L"ToolmgrIconSlots";

}  // namespace

AnimationBox::AnimationBox(ControlHost& host, const view::Control& box, HWND parent)
    : host_(host), spec_(box) {
  register_window_class(kSlotsClass, proc, CS_DBLCLKS);
  box_ = CreateWindowExW(
      0, kSlotsClass, L"", WS_CHILD | WS_CLIPSIBLINGS, box.left, box.top, box.width, box.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(box))), instance(), this);
}

AnimationBox::~AnimationBox() {
  if (box_ && IsWindow(box_)) {
    for (int i = 0; i < slot_count(); ++i) KillTimer(box_, static_cast<UINT_PTR>(i) + 1);
    SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
  }
}

int AnimationBox::add_slot(int left, int top) {
  slots_.push_back({left, top, nullptr});
  return slot_count() - 1;
}

void AnimationBox::set_picture(int slot, std::string_view bytes, bool animate) {
  if (slot < 0 || slot >= slot_count()) return;
  Slot& s = slots_[slot];
  KillTimer(box_, static_cast<UINT_PTR>(slot) + 1);
  s.playing = false;
  s.picture = bytes.empty() ? nullptr : Picture::decode(bytes);
  // The slot repeats a chosen animation for good, whatever loop count the file carries.
  if (animate && s.picture && s.picture->frame_count() > 1 && s.picture->select_frame(0)) {
    s.playing = true;
    SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
             nullptr);
  }
  InvalidateRect(box_, nullptr, TRUE);
}

void AnimationBox::next_frame(int slot) {
  Slot& s = slots_[slot];
  if (!s.playing || !s.picture) return;
  const int next = (s.picture->frame() + 1) % s.picture->frame_count();
  if (!s.picture->select_frame(next)) {
    // A frame that cannot be read ends the animation for good.
    s.playing = false;
    KillTimer(box_, static_cast<UINT_PTR>(slot) + 1);
    return;
  }
  SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
           nullptr);
  InvalidateRect(box_, nullptr, FALSE);
}

SIZE AnimationBox::slot_size(int slot) const {
  if (slot < 0 || slot >= slot_count()) return {0, 0};
  const Slot& s = slots_[slot];
  // An empty slot still takes a double-click.
  if (!s.picture) return {32, 32};
  return {std::min(s.picture->width(), spec_.width), std::min(s.picture->height(), spec_.height)};
}

bool AnimationBox::playing(int slot) const {
  return slot >= 0 && slot < slot_count() && slots_[slot].playing;
}

int AnimationBox::shown_frame(int slot) const {
  if (slot < 0 || slot >= slot_count() || !slots_[slot].picture) return -1;
  return slots_[slot].picture->frame();
}

int AnimationBox::slot_at(POINT p) const {
  for (int i = slot_count() - 1; i >= 0; --i) {
    const SIZE size = slot_size(i);
    const RECT r{slots_[i].left, slots_[i].top, slots_[i].left + size.cx, slots_[i].top + size.cy};
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void AnimationBox::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box_, &ps);
  RECT r;
  GetClientRect(box_, &r);
  // Drawn off screen first: an animation does not flicker.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(buffer, bitmap);
  HBRUSH background = CreateSolidBrush(colour_ref(spec_.background));
  FillRect(buffer, &r, background);
  DeleteObject(background);
  for (int i = 0; i < slot_count(); ++i) {
    const Slot& s = slots_[i];
    if (!s.picture) continue;
    const SIZE size = slot_size(i);
    s.picture->draw(buffer, s.left, s.top, size.cx, size.cy);
  }
  BitBlt(dc, 0, 0, r.right, r.bottom, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(bitmap);
  DeleteDC(buffer);
  EndPaint(box_, &ps);
}

LRESULT CALLBACK AnimationBox::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<AnimationBox>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  switch (message) {
    case WM_PAINT:
      self->paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam >= 1 && static_cast<int>(wparam) <= self->slot_count())
        self->next_frame(static_cast<int>(wparam) - 1);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (const int slot = self->slot_at(at);
          slot >= 0 && self->spec_.reports(view::Event::slot_double_clicked))
        self->host_.report(self->spec_.name, view::Event::slot_double_clicked, slot);
      return 0;
    // A double-click comes in place of the second press, so a right one is a right press.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (const int slot = self->slot_at(at);
          slot >= 0 && self->spec_.reports(view::Event::slot_right_pressed))
        self->host_.report(self->spec_.name, view::Event::slot_right_pressed, slot);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace win32
