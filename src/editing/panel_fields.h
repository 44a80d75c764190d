// The edit boxes of the three editor panels, each with the field of the tool record it shows:
// one table per panel, which the panel walks to clear its boxes, fill them from a record,
// read them into one and tell whether they changed. A field the panels show is a row here
// (beside its edit box and label in view/layout.h and the box's name in view/names.h).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "editing/tool_record.h"
#include "view/layout.h"
#include "view/names.h"

namespace editing {

struct PanelField {
  std::string_view control;  // an edit box (view/names.h)
  ToolField field;
};

// The add panel, in the order its boxes are read (the first text GBK cannot hold is the one
// refused): 路径, 目录 and 工具名, as a new tool's required fields are checked, then 说明.
inline constexpr std::array<PanelField, 4> kAddFields = {{
    {view::names::kAddPath, ToolField::path},
    {view::names::kAddDirectory, ToolField::directory},
    {view::names::kAddName, ToolField::name},
    {view::names::kAddDescription, ToolField::description},
}};

// The view/modify panel, top to bottom.
inline constexpr std::array<PanelField, 4> kViewFields = {{
    {view::names::kViewName, ToolField::name},
    {view::names::kViewDescription, ToolField::description},
    {view::names::kViewPath, ToolField::path},
    {view::names::kViewDirectory, ToolField::directory},
}};

// The rename panel: the display name (its preview below is made from it, not read).
inline constexpr std::array<PanelField, 1> kRenameFields = {{
    {view::names::kRenameText, ToolField::display_name},
}};

// The table of the editor page `page` (view::names::kViewPage, kAddPage or kRenamePage); empty
// for another.
constexpr std::span<const PanelField> page_fields(int page) {
  if (page == view::names::kViewPage) return kViewFields;
  if (page == view::names::kAddPage) return kAddFields;
  if (page == view::names::kRenamePage) return kRenameFields;
  return {};
}

namespace check {

// The panel a control lies in, "" for none. (By index: a sanitizer build cannot compare
// addresses in a constant expression.)
consteval std::string_view panel_of(std::string_view control) {
  for (int i = view::control_index(control); i >= 0;
       i = view::control_index(view::controls()[i].parent))
    if (view::controls()[i].kind == view::Kind::panel) return view::controls()[i].name;
  return {};
}

// Whether `fields` are the edit boxes of `panel` that take typing, each once and with a field
// of its own: an edit box added to a panel without its row, or a row of another panel's
// box, does not build.
consteval bool covers(std::span<const PanelField> fields, std::string_view panel) {
  size_t boxes = 0;
  for (const view::Control& c : view::controls())
    if (c.kind == view::Kind::edit && !c.read_only && panel_of(c.name) == panel) ++boxes;
  if (fields.size() != boxes) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const int c = view::control_index(fields[i].control);
    if (c < 0 || view::controls()[c].read_only || panel_of(fields[i].control) != panel)
      return false;
    for (size_t j = 0; j < i; ++j)
      if (fields[j].control == fields[i].control || fields[j].field == fields[i].field)
        return false;
  }
  return true;
}
static_assert(covers(kAddFields, view::names::kAddPanel));
static_assert(covers(kViewFields, view::names::kViewPanel));
static_assert(covers(kRenameFields, view::names::kRenamePanel));

}  // namespace check

}  // namespace editing
