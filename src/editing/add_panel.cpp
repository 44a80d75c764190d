// The add panel: filled from a dropped, chosen or no file, then appended as a new tool.
#include "editing/batch_add.h"
#include "editing/file_tool.h"
#include "editing/messages.h"
#include "editing/panels.h"
#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "view/focus.h"
#include "view/names.h"

namespace editing {

namespace names = view::names;
using view::MessageIcon;

void Panels::open_add_panel(std::string_view native_path) {
  // A drop on a panel holding changes would replace them.
  if (!settle_changes()) return;
  FileTool tool;
  std::string refusal;
  if (!tool_from_file(native_path, host_program_directory(), &tool, &refusal)) {
    inform(refusal, MessageIcon::warning);
    return;
  }
  fill_add_panel(tool);
  if (tool.unreadable_link)
    inform("无法读取这个快捷方式指向的文件，请手动填写路径和目录。", MessageIcon::warning);
}

void Panels::on_drop(const std::vector<std::string>& native_paths) {
  if (!is_batch_drop(native_paths)) {
    if (!native_paths.empty()) open_add_panel(native_paths.front());
    return;
  }
  // The list is read again after the batch: a panel holding changes is settled and closed.
  if (!settle_changes()) return;
  if (host_.port().visible(names::kEditorOverlay)) {
    close_editor();
    host_.port().set_menu_enabled(names::kItemAdd, true);
  }
  if (!host_.tool_table().is_open()) {
    inform("当前分类的数据库未能打开，无法进行此操作。", MessageIcon::warning);
    return;
  }
  if (refuse_read_only()) return;
  // One step of the history: 撤销 takes the whole drop back.
  host_.history().begin_group("添加");
  const BatchResult result =
      add_files(host_.tool_table(), dropped_files(native_paths), host_program_directory(),
                [this](std::string_view t) { return text_width(t); });
  host_.history().end_group();
  if (!result.added.empty()) last_batch_ = result.added;
  host_.reload_category();
  inform_host_text(host_.port(), batch_summary(result),
                   result.skipped.empty() ? MessageIcon::none : MessageIcon::warning);
}

void Panels::on_add_browse() {
  PickedFile picked;
  if (pick_file(names::kAddDialog, {}, &picked))
    fill_add_panel(fill_tool(tool_name_from_path(picked.path), picked.path, picked.native_file,
                             host_program_directory()));
}

void Panels::fill_add_panel(const FileTool& tool) {
  view::WindowPort& port = host_.port();
  // Reselect the open category: its table is reopened and the list refilled.
  port.set_current_index(names::kCategoryCombo, host_.open_category_row());
  host_.on_category_combo_selected();

  port.set_menu_enabled(names::kItemAdd, false);
  port.set_menu_enabled(names::kMenuCategories, false);
  port.set_menu_enabled(names::kMenuEdit, false);
  clear_fields(kAddFields);

  port.set_current_page(names::kEditorPages, names::kAddPage);
  port.set_visible(names::kEditorOverlay, true);

  show_fields(kAddFields, tool.texts);

  held_ = tool.icons;
  show_held(names::kAddSlots);
  remember_shown();
  port.set_focus(view::first_edit(names::kAddPanel));
}

void Panels::on_add_slot_double_clicked(int slot) {
  choose_slot_image(Variant::add, slot);
}

void Panels::on_add_slot_cleared(int slot) {
  clear_slot(Variant::add, slot);
}

void Panels::on_add_cancel() {
  // Typed changes are asked about, as when the window closes.
  if (holds_changes()) {
    settle_changes();
    return;
  }
  drop_add_panel();
}

void Panels::drop_add_panel() {
  close_editor();
  host_.port().set_menu_enabled(names::kItemAdd, true);
}

void Panels::on_add_confirm() {
  view::WindowPort& port = host_.port();
  if (refuse_read_only()) return;
  ToolRecord tool;
  if (!read_fields(kAddFields, &tool)) return;
  if (first_missing_required(tool)) {
    inform("不允许添加空数据。", MessageIcon::warning);
    return;
  }
  if (refuse_long_text(tool, true)) return;
  tool.icon32 = held_[0];
  tool.icon40 = held_[1];
  tool.icon48 = held_[2];

  ToolRef added_ref;
  const AddResult added = host_.tool_table().add(
      tool, AddMode::compute_display_name, [this](std::string_view t) { return text_width(t); },
      &added_ref);
  if (added != AddResult::added &&
      (host_.tool_table().stopped_before_change() || host_.report_gone_toolbox()))
    return;
  switch (added) {
    case AddResult::append_failed:
      inform("添加数据记录失败，请确保程序有对应数据库及目录的写入权限。", MessageIcon::error);
      return;
    case AddResult::name_not_written:
    case AddResult::partly_written:  // the table adds a tool whole or not at all
      inform("写入数据记录失败，请确保程序有对应数据库及目录的写入权限。", MessageIcon::error);
      return;
    case AddResult::added:
      inform("成功加入~", MessageIcon::none);
      break;
  }
  close_editor();
  host_.reload_category();
  port.set_menu_enabled(names::kItemAdd, true);
  // By its record: the list may show only some tools.
  host_.select_record(added_ref.record);
  port.set_focus(names::kToolList);
}

}  // namespace editing
