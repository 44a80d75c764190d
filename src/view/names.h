// The layout names the application logic drives, each checked against the layout when it is
// compiled: a name the layout lacks, or one of another kind, does not build.
#pragma once

#include <string_view>

#include "view/layout.h"

namespace view::names {

namespace check {

// Not a constant expression (so the build fails) unless the layout has `name` as a `kind`.
consteval std::string_view control(std::string_view name, Kind kind) {
  // Runs only at compile time: control_index gives a negative index for a name the layout lacks,
  // and a throw inside a consteval function stops the call from being a constant, so the constexpr
  // initializer that uses it does not build.
  const int i = control_index(name);
  // A name that exists with another kind is refused the same way, so the list's name cannot be
  // passed where an edit box is expected.
  if (i < 0 || controls()[i].kind != kind) throw "the layout has no such control of that kind";
  return name;
}
// Menus of the bar are checked by caption alone, since there is no kind to compare.
consteval std::string_view menu(std::string_view caption) {
  if (menu_index(caption) < 0) throw "the layout has no such menu";
  return caption;
}
// An item passes if any menu holds that caption; which menu holds it is not checked.
consteval std::string_view item(std::string_view caption) {
  if (menu_index_of_item(caption) < 0) throw "the layout has no such menu item";
  return caption;
}
// Returns the page number the layout records for a panel; a panel whose page is negative fails to
// build, just like a missing name.
consteval int page_of(std::string_view panel) {
  const int i = control_index(panel);
  if (i < 0 || controls()[i].kind != Kind::panel || controls()[i].page < 0)
    throw "the layout has no such page";
  return controls()[i].page;
}

}  // namespace check

// The window.
inline constexpr std::string_view kToolList = check::control("超级列表框1", Kind::list_view);
// Holders and panels are different kinds here: these two must be holders and the page panels below
// must be panels, though WindowPort's holder target takes both.
inline constexpr std::string_view kEditorOverlay = check::control("外形框1", Kind::holder);
inline constexpr std::string_view kNoticeHolder = check::control("外形框4", Kind::holder);
// The tab container whose pages kViewPage, kAddPage and kRenamePage number.
inline constexpr std::string_view kEditorPages = check::control("选择夹1", Kind::tab_container);
inline constexpr std::string_view kNoticeButton = check::control("超级按钮3", Kind::flat_button);
inline constexpr std::string_view kNoticeTimer = check::control("时钟1", Kind::timer);
// text_width measures in this surface's font.
inline constexpr std::string_view kMeasureSurface = check::control("画板1", Kind::drawing_surface);

// Menu captions are what set_menu_enabled and popup_menu take; item captions are what the port's
// item calls take.
inline constexpr std::string_view kMenuCategories = check::menu("分类");
inline constexpr std::string_view kMenuEdit = check::menu("编辑");
inline constexpr std::string_view kMenuHelp = check::menu("帮助");
inline constexpr std::string_view kItemAdd = check::item("添加工具");
inline constexpr std::string_view kItemFind = check::item("查找…");
inline constexpr std::string_view kItemDuplicates = check::item("重复的工具…");
inline constexpr std::string_view kItemHistory = check::item("历史…");
inline constexpr std::string_view kItemModify = check::item("修改");
inline constexpr std::string_view kItemDelete = check::item("删除");
inline constexpr std::string_view kItemMoveUp = check::item("上移");
inline constexpr std::string_view kItemMoveDown = check::item("下移");
inline constexpr std::string_view kItemMoveTop = check::item("移到顶部");
inline constexpr std::string_view kItemMoveBottom = check::item("移到底部");
// Its caption may be replaced through set_menu_item_text while its key stays.
inline constexpr std::string_view kItemUndo = check::item("撤销");
inline constexpr std::string_view kItemRedo = check::item("重做");
inline constexpr std::string_view kItemUndoRun = check::item("撤销本次全部修改");
inline constexpr std::string_view kItemBackups = check::item("备份…");
// They open submenus of the categories, whose rows are named "移动到/<category>".
inline constexpr std::string_view kItemMoveTo = check::item("移动到");
inline constexpr std::string_view kItemCopyTo = check::item("复制到");
// Checkable: the list shows only the tools whose program is missing; its caption counts them.
inline constexpr std::string_view kItemOnlyMissing = check::item("只显示缺少程序的工具");
inline constexpr std::string_view kItemRelink = check::item("重新定位…");
inline constexpr std::string_view kItemFindMoved = check::item("查找移动的工具");
inline constexpr std::string_view kItemHelp = check::item("查看帮助");
inline constexpr std::string_view kItemAbout = check::item("关于工具");

// The pages of 选择夹1 and their panels.
inline constexpr std::string_view kViewPanel = check::control("外形框2", Kind::panel);
inline constexpr std::string_view kAddPanel = check::control("外形框3", Kind::panel);
inline constexpr std::string_view kRenamePanel = check::control("外形框6", Kind::panel);
// Read from the layout while compiling, so moving a panel to another page there changes these
// numbers without any change to the logic.
inline constexpr int kViewPage = check::page_of("外形框2");
inline constexpr int kAddPage = check::page_of("外形框3");
inline constexpr int kRenamePage = check::page_of("外形框6");

// Add panel.
inline constexpr std::string_view kCategoryCombo = check::control("组合框1", Kind::combo);
inline constexpr std::string_view kAddName = check::control("添加_工具名", Kind::edit);
inline constexpr std::string_view kAddDescription = check::control("添加_说明", Kind::edit);
inline constexpr std::string_view kAddPath = check::control("添加_路径", Kind::edit);
inline constexpr std::string_view kAddDirectory = check::control("添加_目录", Kind::edit);
// Animation boxes hold the icon slots that add_slot numbers 0, 1, 2 in the order they are added.
inline constexpr std::string_view kAddSlots = check::control("动画框2", Kind::animation_box);
inline constexpr std::string_view kAddBrowse = check::control("超级按钮1", Kind::flat_button);
// Only the kind is checked against the layout; which of these buttons confirms, cancels, closes or
// opens help is fixed by the constant that names it.
inline constexpr std::string_view kAddConfirm = check::control("保存修改按钮1", Kind::flat_button);
inline constexpr std::string_view kAddCancel =
    check::control("取消按钮_查看修改3", Kind::flat_button);
inline constexpr std::string_view kAddClose =
    check::control("关闭按钮_查看修改1", Kind::flat_button);
inline constexpr std::string_view kAddHelp =
    check::control("取消按钮_查看修改2", Kind::flat_button);
// The add panel and the view panel each have a file dialog of their own, so a filter or folder set
// on one does not carry over to the other.
inline constexpr std::string_view kAddDialog = check::control("通用对话框2", Kind::file_dialog);

// View/modify panel.
inline constexpr std::string_view kViewTitle = check::control("标签6", Kind::label);
inline constexpr std::string_view kViewName = check::control("修改_工具名", Kind::edit);
inline constexpr std::string_view kViewDescription = check::control("修改_说明", Kind::edit);
inline constexpr std::string_view kViewPath = check::control("修改_路径", Kind::edit);
inline constexpr std::string_view kViewDirectory = check::control("修改_目录", Kind::edit);
inline constexpr std::string_view kViewSlots = check::control("动画框1", Kind::animation_box);
inline constexpr std::string_view kViewBrowse = check::control("超级按钮2", Kind::flat_button);
inline constexpr std::string_view kViewExtract =
    check::control("一键提取图标按钮", Kind::flat_button);
inline constexpr std::string_view kViewSave = check::control("保存修改按钮", Kind::flat_button);
inline constexpr std::string_view kViewCancel =
    check::control("取消按钮_查看修改", Kind::flat_button);
inline constexpr std::string_view kViewClose =
    check::control("关闭按钮_查看修改", Kind::flat_button);
inline constexpr std::string_view kViewHelp =
    check::control("取消按钮_查看修改1", Kind::flat_button);
inline constexpr std::string_view kViewDialog = check::control("通用对话框1", Kind::file_dialog);

// Rename panel.
inline constexpr std::string_view kRenameText =
    check::control("修改_工具箱内显示的工具名", Kind::edit);
inline constexpr std::string_view kRenamePreview =
    check::control("修改后的工具名预览编辑框", Kind::edit);
// Each panel has its own save and close buttons, each a separate control of the layout.
inline constexpr std::string_view kRenameSave = check::control("保存修改按钮2", Kind::flat_button);
inline constexpr std::string_view kRenameClose =
    check::control("关闭按钮_查看修改2", Kind::flat_button);

}  // namespace view::names
