// The view/modify panel: the selected tool's record, changed in place.
#include <string>

#include "editing/panels.h"
#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "imaging/imaging.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/host_path.h"
#include "view/focus.h"
#include "view/names.h"

namespace editing {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageButtons;
using view::MessageIcon;

namespace {

// '*' any run, '?' one byte: the host's file lookup takes both as wildcards.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A directory entry of that name, of any kind; a last component with wildcards counts
// when any entry of its folder matches it.
bool entry_exists(const std::string& native) {
  const std::string leaf = platform::native_leaf(native);
  if (leaf.find_first_of("*?") == std::string::npos) return platform::entry_exists(native);
  for (const std::string& name : platform::folder_entries(platform::native_parent(native)))
    if (wildcard_match(leaf, name)) return true;
  return false;
}

}  // namespace

void Panels::open_view_panel() {
  view::WindowPort& port = host_.port();
  const int row = port.selected_row(names::kToolList);
  if (row == -1) {
    inform("请选中需要修改的项目。", MessageIcon::warning);
    return;
  }
  const std::optional<ToolRef> listed = host_.listed_tool(row);
  if (!listed) return;
  ToolTable& table = host_.tool_table();
  ToolRecord tool;
  ToolRef ref;
  if (!table.holds(*listed) && table.moved()) {
    host_.report_moved_tool();
    return;
  }
  // A record that cannot be read is not shown: saving its empty fields would wipe it.
  if (!table.read(listed->record, &tool, &ref)) {
    inform("读取数据记录失败，请检查程序是否有对应数据库的读取权限。", MessageIcon::error);
    return;
  }
  view_tool_ = std::move(ref);

  for (std::string_view menu : {names::kMenuCategories, names::kMenuEdit, names::kMenuHelp})
    port.set_menu_enabled(menu, false);
  port.set_visible(names::kEditorOverlay, true);
  port.set_current_page(names::kEditorPages, names::kViewPage);

  show_fields(kViewFields, tool);

  held_[0] = tool.icon32;
  held_[1] = tool.icon40.empty() ? std::string(imaging::default_icon_40()) : tool.icon40;
  held_[2] = tool.icon48.empty() ? std::string(imaging::default_icon_48()) : tool.icon48;
  show_held(names::kViewSlots);
  remember_shown();
  port.set_focus(view::first_edit(names::kViewPanel));
}

void Panels::on_view_save() {
  if (refuse_read_only()) return;
  ToolRecord tool;
  if (!read_fields(kViewFields, &tool)) return;
  if (refuse_long_text(tool, true)) return;
  tool.icon32 = held_[0];
  tool.icon40 = held_[1];
  tool.icon48 = held_[2];

  const SaveResult saved = host_.tool_table().save(
      view_tool_, tool, [this](std::string_view t) { return text_width(t); });
  if (saved == SaveResult::not_saved) {
    if (closed_for_moved_tool() || host_.tool_table().stopped_before_change() ||
        host_.report_gone_toolbox())
      return;
    inform("写数据库失败，未进行任何操作。请检查程序是否有对应数据库的写入权限。",
           MessageIcon::error);
    return;
  }
  close_editor();
  host_.reload_category();
}

void Panels::on_view_cancel() {
  // Typed changes are asked about, as when the window closes.
  if (holds_changes()) {
    settle_changes();
    return;
  }
  close_editor();
}

void Panels::on_view_browse() {
  std::string old_path;
  if (!read_text(names::kViewPath, &old_path)) return;
  PickedFile picked;
  if (!pick_file(names::kViewDialog, nearest_folder_of(old_path, host_program_directory()),
                 &picked))
    return;
  const std::string path = insert_host_token(picked.path, host_program_directory());
  view::WindowPort& port = host_.port();
  port.set_text(names::kViewPath, path);
  port.set_text(names::kViewDirectory, view_panel_directory(path));
}

void Panels::extract_slot_icons() {
  std::string path;
  if (!read_text(names::kViewPath, &path)) return;
  // The program the stored command starts with, as the host finds it (a shortcut's arguments
  // follow it).
  std::string native =
      platform::host_to_native_path(expand_host_token(path, host_program_directory()));
  for (std::string_view candidate : program_candidates(path)) {
    const std::string file =
        platform::host_to_native_path(expand_host_token(candidate, host_program_directory()));
    if (entry_exists(file)) {
      native = file;
      break;
    }
  }
  if (!entry_exists(native) &&
      inform("文件不存在，继续将会使用系统默认的空白图标，是否继续？", MessageIcon::question,
             MessageButtons::yes_no) != MessageAnswer::yes)
    return;
  held_[0] = imaging::extract_file_icon(native, 32);
  held_[2] = imaging::extract_file_icon(native, 48);
  held_[1] = imaging::scale_image(held_[2], 40, 40);
  show_held(names::kViewSlots);
}

void Panels::on_view_slot_double_clicked(int slot) {
  choose_slot_image(Variant::view, slot);
}

void Panels::on_view_slot_cleared(int slot) {
  clear_slot(Variant::view, slot);
}

void Panels::on_view_slot_right_pressed(int slot) {
  if (slot != 2) return;
  // A copy of the icon to look at elsewhere; said either way, as nothing on screen changes.
  if (platform::write_whole_file(platform::native_join(host_.program_directory(), "48临时.png"),
                                 held_[2]))
    inform("已把48像素图标保存为程序目录下的“48临时.png”。", MessageIcon::none);
  else
    inform("保存“48临时.png”失败，请检查程序目录是否可以写入。", MessageIcon::error);
}

}  // namespace editing
