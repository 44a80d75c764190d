// The rename panel: the display name of the view/modify panel's record, with a preview of
// the two lines the host draws.
#include "editing/display_name.h"
#include "editing/panels.h"
#include "view/focus.h"
#include "view/names.h"

namespace editing {

namespace names = view::names;
using view::MessageIcon;

void Panels::on_view_title_double_clicked() {
  view::WindowPort& port = host_.port();
  // Acts only while the editor overlay shows the view page; a double click at any other time is
  // ignored.
  if (!port.visible(names::kEditorOverlay) ||
      port.current_page(names::kEditorPages) != names::kViewPage)
    return;
  ToolTable& table = host_.tool_table();
  if (!table.has(ToolField::display_name)) {
    inform("当前分类的数据库没有显示名字段，无法修改工具箱内显示的工具名。", MessageIcon::warning);
    return;
  }
  ToolRecord shown;
  if (!table.read_display_name(view_tool_, &shown.display_name)) {
    // A failed read may come from the tool having moved; closed_for_moved_tool then handles it and
    // no read error is shown.
    if (closed_for_moved_tool()) return;
    inform("读取数据记录失败，请检查程序是否有对应数据库的读取权限。", MessageIcon::error);
    return;
  }
  port.set_current_page(names::kEditorPages, names::kRenamePage);
  show_fields(kRenameFields, shown);
  // Records the field texts as they were first filled in for this record.
  shown_rename_ = field_texts(kRenameFields);
  // Called directly so the preview matches the loaded name before anything is typed.
  on_rename_text_changed();
  port.set_focus(view::first_edit(names::kRenamePanel));
}

void Panels::on_rename_text_changed() {
  view::WindowPort& port = host_.port();
  port.set_text(names::kRenamePreview, preview_display_name(port.text(names::kRenameText)));
}

void Panels::on_rename_save() {
  if (refuse_read_only()) return;
  ToolRecord renamed;
  if (!read_fields(kRenameFields, &renamed)) return;
  if (refuse_long_text(renamed, false)) return;
  // Each of the three checks may account for the failure and report it itself; only when none does
  // is the generic write error shown.
  if (!host_.tool_table().rename(view_tool_, renamed.display_name)) {
    if (closed_for_moved_tool() || host_.tool_table().stopped_before_change() ||
        host_.report_gone_toolbox())
      return;
    inform("写数据库失败，未进行任何操作。请检查程序是否有对应数据库的写入权限。",
           MessageIcon::error);
    return;
  }
  // The whole editor closes only after a successful rename; on failure the panel stays open with
  // its text.
  close_editor();
}

void Panels::on_rename_close() {
  // Closing this page returns to the view page of the same record rather than closing the editor.
  host_.port().set_current_page(names::kEditorPages, names::kViewPage);
  host_.port().set_focus(view::first_edit(names::kViewPanel));
}

}  // namespace editing
