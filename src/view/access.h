// What a screen reader reads of every control, as every window gives it: a name, a role and,
// for the icon slots, a state. The names come from the layout itself (the label on an edit
// box's line, a button's caption, a panel's title) so a caption changed there is read too.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "view/layout.h"
#include "view/names.h"

namespace view {

// The roles the windows map to their toolkit's own.
enum class Role { none, list, edit, combo, button, icon_box, icon_slot, text, group };

constexpr Role role_of(Kind kind) {
  switch (kind) {
    case Kind::list_view:
      return Role::list;
    case Kind::edit:
      return Role::edit;
    case Kind::combo:
      return Role::combo;
    case Kind::flat_button:
      return Role::button;
    case Kind::animation_box:
      return Role::icon_box;
    case Kind::label:
      return Role::text;
    case Kind::holder:
    case Kind::panel:
    case Kind::tab_container:
      return Role::group;
    case Kind::drawing_surface:
    case Kind::timer:
    case Kind::file_dialog:
    case Kind::drop_target:
      break;
  }
  return Role::none;
}

namespace access_detail {

// Controls that no label names.
inline constexpr std::pair<std::string_view, std::string_view> kOwnNames[] = {
    {names::kToolList, "工具列表"},
    {names::kRenamePreview, "修改后的工具名预览"},
};

// Button captions that are symbols or broken over lines, as they are to be read.
inline constexpr std::pair<std::string_view, std::string_view> kSpokenCaptions[] = {
    {"×", "关闭"},
    {"...", "浏览…"},
};

inline std::string without_colon(std::string_view caption) {
  for (std::string_view colon : {"：", ":"})
    if (caption.ends_with(colon)) caption.remove_suffix(colon.size());
  return std::string(caption);
}

inline std::string without_line_breaks(std::string_view caption) {
  std::string out;
  for (char c : caption)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace access_detail

// The label that names `c`: in the same holder, on its line (its top within a few pixels),
// left of it. nullptr for none.
constexpr const Control* label_of(const Control& c) {
  const Control* best = nullptr;
  for (const Control& l : controls()) {
    if (l.kind != Kind::label || l.parent != c.parent || l.left + l.width > c.left + 1) continue;
    const int dy = l.top > c.top ? l.top - c.top : c.top - l.top;
    if (dy <= 4 && (!best || l.left > best->left)) best = &l;
  }
  return best;
}

// The title of a panel: its label along the top edge. nullptr for none.
constexpr const Control* title_of(const Control& panel) {
  for (const Control& l : controls())
    if (l.kind == Kind::label && l.parent == panel.name && l.top <= 1) return &l;
  return nullptr;
}

// The name a screen reader reads for a control; "" where the control's own text is its name
// (labels, buttons with a plain caption) or it is never read.
inline std::string accessible_name(const Control& c) {
  for (const auto& [control, name] : access_detail::kOwnNames)
    if (c.name == control) return std::string(name);
  switch (c.kind) {
    case Kind::edit:
    case Kind::combo:
    case Kind::animation_box:
      if (const Control* l = label_of(c)) return access_detail::without_colon(l->caption);
      break;
    case Kind::flat_button: {
      for (const auto& [caption, spoken] : access_detail::kSpokenCaptions)
        if (c.caption == caption) return std::string(spoken);
      std::string joined = access_detail::without_line_breaks(c.caption);
      if (joined != c.caption) return joined;
      break;
    }
    case Kind::panel:
      if (const Control* t = title_of(c)) return std::string(t->caption);
      break;
    default:
      break;
  }
  return {};
}

inline std::string accessible_name(std::string_view control) {
  const Control* c = find_control(control);
  return c ? accessible_name(*c) : std::string();
}

// An icon slot: its size, "32 像素图标", and its state, read after the name.
inline std::string slot_name(int slot) {
  if (slot < 0 || slot >= static_cast<int>(kIconSlotSizes.size())) return {};
  return std::to_string(kIconSlotSizes[static_cast<size_t>(slot)]) + " 像素图标";
}
constexpr std::string_view slot_state(bool has_picture) {
  return has_picture ? "已设置" : "空";
}

}  // namespace view
