// The window as the application logic sees it: controls addressed by their layout names,
// message boxes, file dialogs, the tool list, menus and the timer.
//
// Control names are the layout's identifiers, written as UTF-8 in the sources; they never
// reach the user or the disk. Every text that does (captions, cells, edit contents, message
// texts, dialog filters) crosses the port as host bytes (GBK). Paths returned by the file
// dialog are native paths, spelled as the file system spells them.
//
// Both windows implement it: the Qt one (src/ui) and the tests' headless fake. Every name
// passed in is one of the layout's (src/view/layout.h); the fake fails a test on any other,
// the Qt window reports it once in debug builds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/layout.h"

namespace view {

// What a call of the port addresses. Every window checks the names it is given with
// layout_has, so a name the layout lacks, or one of another kind, is never silently ignored.
enum class Target {
  control,       // any control: enabled, visible, focus
  text,          // a label, edit box or button
  holder,        // a holder or panel
  pages,         // the tab container
  combo,         // a combo box
  list,          // the list view
  timer,         // a timer
  icon_slots,    // an animation box
  dialog,        // a file dialog
  menu,          // a menu of the menu bar
  menu_item,     // an item of a menu
  menu_or_item,  // either
};

// For messages: "text control", "menu item", ...
constexpr std::string_view target_name(Target target) {
  constexpr std::string_view kNames[] = {"control",        "text control",  "holder",
                                         "page container", "combo box",     "list",
                                         "timer",          "animation box", "file dialog",
                                         "menu",           "menu item",     "menu or menu item"};
  return kNames[static_cast<int>(target)];
}

constexpr bool layout_has(Target target, std::string_view name) {
  if (target == Target::menu || target == Target::menu_or_item)
    if (find_menu(name)) return true;
  if (target == Target::menu_item || target == Target::menu_or_item)
    if (find_menu_item(name)) return true;
  const Control* c = find_control(name);
  if (!c) return false;
  switch (target) {
    case Target::control:
      return true;
    case Target::text:
      return c->kind == Kind::label || c->kind == Kind::edit || c->kind == Kind::flat_button;
    case Target::holder:
      return c->kind == Kind::holder || c->kind == Kind::panel;
    case Target::pages:
      return c->kind == Kind::tab_container;
    case Target::combo:
      return c->kind == Kind::combo;
    case Target::list:
      return c->kind == Kind::list_view;
    case Target::timer:
      return c->kind == Kind::timer;
    case Target::icon_slots:
      return c->kind == Kind::animation_box;
    case Target::dialog:
      return c->kind == Kind::file_dialog;
    case Target::menu:
    case Target::menu_item:
    case Target::menu_or_item:
      break;
  }
  return false;
}

enum class MessageIcon { none, warning, error, question };
// save_discard_cancel: 保存, 不保存 and 取消, answered save, discard and cancel.
enum class MessageButtons { ok, yes_no, save_discard_cancel };
enum class MessageAnswer { ok, yes, no, save, discard, cancel };

struct Message {
  std::string text;     // GBK; lines joined by CR LF
  std::string caption;  // GBK
  MessageIcon icon = MessageIcon::none;
  MessageButtons buttons = MessageButtons::ok;
  // The button of a Yes/No box that Enter answers: yes, or no for a question whose Yes loses
  // something.
  MessageAnswer preferred = MessageAnswer::yes;
};

// A box of its own over the window for choosing one row of a list: a tool found in any
// category, say. With `search` set, a text field stands above the list and the rows are what
// `search` gives for the field's text (GBK) as it changes, so it must answer at once; a text
// GBK cannot hold finds nothing. Without it the rows are `rows`.
struct ListChoice {
  std::string caption;                         // GBK
  std::string prompt;                          // GBK: the line above the field or the list
  std::vector<std::string> columns;            // GBK headers
  std::vector<std::vector<std::string>> rows;  // GBK cells, without `search`
  std::function<std::vector<std::vector<std::string>>(std::string_view gbk)> search;
  std::string accept;  // GBK: the button that chooses ("打开")
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Caption of a label or button, content of an edit box (GBK). A text set here and not
  // edited since comes back byte for byte, even when it did not decode cleanly.
  virtual void set_text(std::string_view control, std::string_view text) = 0;
  // "" when the text holds a character GBK cannot hold; see text_refusal.
  virtual std::string text(std::string_view control) = 0;
  // The message (GBK) refusing a text that GBK cannot hold, naming the first character it
  // lacks; "" when the text can be stored.
  virtual std::string text_refusal(std::string_view control) = 0;

  virtual void set_enabled(std::string_view control, bool enabled) = 0;
  virtual bool enabled(std::string_view control) = 0;
  virtual void set_visible(std::string_view control, bool visible) = 0;
  virtual bool visible(std::string_view control) = 0;
  virtual void set_focus(std::string_view control) = 0;

  // Holders only: position in the parent and the two colours (0xRRGGBB).
  virtual void move(std::string_view control, int left, int top) = 0;
  virtual void set_holder_colours(std::string_view control, uint32_t line, uint32_t fill) = 0;

  // Page container.
  virtual void set_current_page(std::string_view control, int page) = 0;
  virtual int current_page(std::string_view control) = 0;

  // Combo box: the 0-based current item, -1 for none.
  virtual void set_current_index(std::string_view control, int index) = 0;
  virtual int current_index(std::string_view control) = 0;

  // List view rows. Several rows may be selected at once (Ctrl and Shift with a click or the
  // arrows, Ctrl+A). selected_row is the current one, the row with the keyboard, when it is
  // selected, else the first selected; -1 when none. select_row selects that row alone and
  // makes it current; an index outside the rows selects nothing.
  virtual void clear_rows(std::string_view list) = 0;
  virtual void append_row(std::string_view list, const std::vector<std::string>& cells) = 0;
  virtual int row_count(std::string_view list) = 0;
  virtual std::string cell(std::string_view list, int row, int column) = 0;
  virtual int selected_row(std::string_view list) = 0;
  virtual void select_row(std::string_view list, int row) = 0;
  // Every selected row, ascending; empty when none.
  virtual std::vector<int> selected_rows(std::string_view list) = 0;
  // Selects exactly `rows` (an index outside the rows left out), the first of them as given
  // current; clears the selection when none is left.
  virtual void select_rows(std::string_view list, const std::vector<int>& rows) = 0;
  // A row whose tool cannot run as it stands (its file is missing): drawn in the layout's
  // warning colour with `text` (GBK) as its tooltip. "" makes it a normal row again; clearing
  // the rows clears every mark.
  virtual void set_row_warning(std::string_view list, int row, std::string_view text) = 0;
  // One cell's text (GBK) in place: what a check learns after the rows were shown.
  virtual void set_cell(std::string_view list, int row, int column, std::string_view text) = 0;

  // Menus (分类, 编辑, 帮助) and menu items (添加工具) by caption.
  virtual void set_menu_enabled(std::string_view menu, bool enabled) = 0;
  virtual bool menu_enabled(std::string_view menu) = 0;
  virtual void set_menu_item_visible(std::string_view item, bool visible) = 0;
  virtual bool menu_item_visible(std::string_view item) = 0;
  // A check mark before an item (the open category in 分类).
  virtual void set_menu_item_checked(std::string_view item, bool checked) = 0;
  virtual bool menu_item_checked(std::string_view item) = 0;
  // An item's caption (UTF-8) in place of the layout's, "" for the layout's again: 撤销 names
  // the step it takes back. Its key stays after it.
  virtual void set_menu_item_text(std::string_view item, std::string_view utf8) = 0;
  virtual std::string menu_item_text(std::string_view item) = 0;
  // Shows a menu as a popup at the mouse cursor and returns once it has closed; a chosen
  // item has run its command by then.
  virtual void popup_menu(std::string_view menu) = 0;

  // Timer: 0 stops it.
  virtual void set_timer_interval(std::string_view timer, int ms) = 0;
  virtual int timer_interval(std::string_view timer) = 0;

  // Icon slots of an animation box, numbered 0, 1, 2 in the order they were added. A
  // picture is the bytes of an image file; empty clears the slot. `animate` plays a GIF's
  // frames. Every window shows what imaging::slot_picture makes of them, nothing else.
  virtual int add_slot(std::string_view box, int left, int top) = 0;
  virtual void set_slot_picture(std::string_view box, int slot, std::string_view bytes,
                                bool animate = false) = 0;

  // Modal message box; the answer is ok for an OK box, yes or no for a Yes/No box (closing
  // it any other way counts as no), save, discard or cancel for a 保存/不保存/取消 box
  // (closing it any other way counts as cancel).
  virtual MessageAnswer show_message(const Message& message) = 0;

  // File-open dialog: filter in the host's form ("描述|*.png|描述|*.gif", GBK; empty shows
  // every file), whose choices every window takes from view::file_types. nullopt when the
  // user cancels.
  virtual void set_dialog_filter(std::string_view dialog, std::string_view filter) = 0;
  virtual std::string dialog_filter(std::string_view dialog) = 0;
  // The folder (a native path) the dialog opens in; "" leaves it to the toolkit (the working
  // directory, or where the dialog was last).
  virtual void set_dialog_folder(std::string_view dialog, std::string_view native_folder) = 0;
  virtual std::string dialog_folder(std::string_view dialog) = 0;
  virtual std::optional<std::string> choose_open_file(std::string_view dialog) = 0;

  // Modal list box: the row chosen (Enter, the accept button or a double click) among the
  // rows shown last; nullopt when it was closed without one.
  virtual std::optional<int> choose_in_list(const ListChoice& choice) = 0;

  // Width in pixels of a one-line text (GBK) in the measuring font of the drawing surface.
  virtual int text_width(std::string_view text) = 0;

  // The main window's title (GBK).
  virtual void set_window_title(std::string_view text) = 0;
  virtual std::string window_title() = 0;

  // Asks the main window to close once the running handler has returned.
  virtual void request_close() = 0;
};

}  // namespace view
