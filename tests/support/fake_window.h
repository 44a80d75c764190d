// A headless window for the shell's tests: keeps every control's state in memory, records
// every message box and answers Yes/No boxes from a script. A name the layout lacks, or one
// of another kind than the call addresses, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "view/keys.h"
#include "view/window_port.h"

namespace app_test {

// UTF-8 to GBK for expectations.
inline std::string gbk(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(platform::utf8_to_gbk(utf8, &out)) << utf8;
  return out;
}
inline std::string utf8(std::string_view gbk) {
  return platform::gbk_to_utf8(gbk);
}

struct Shown {
  std::string text;  // UTF-8, for readable failures
  std::string caption;
  view::MessageIcon icon;
  view::MessageButtons buttons;
  view::MessageAnswer preferred = view::MessageAnswer::yes;
};

class FakeWindow : public view::WindowPort, public view::EventSource {
 public:
  using Key = std::string;

  // Answers for the next Yes/No boxes, in order; an unscripted one is answered No and
  // fails the test.
  std::deque<view::MessageAnswer> answers;
  std::vector<Shown> messages;
  // Runs while a popup menu is open (e.g. to choose an item).
  std::function<void(std::string_view menu)> on_popup;
  // Answers for the next list boxes, in order: the text typed into the find field (UTF-8),
  // then the row chosen (nullopt: closed). What each box showed is kept in lists_shown.
  struct ListAnswer {
    std::string typed;
    std::optional<int> row;
  };
  struct ListShown {
    std::string caption, prompt;  // UTF-8
    std::vector<std::vector<std::string>> rows;
  };
  std::deque<ListAnswer> list_answers;
  std::vector<ListShown> lists_shown;
  // Runs when a message box is shown, before it is answered.
  std::function<void(const Shown&)> on_message;

  std::map<Key, std::string, std::less<>> texts;
  std::set<Key, std::less<>> disabled, hidden, hidden_items, disabled_menus;
  std::map<Key, std::pair<int, int>, std::less<>> positions;
  std::map<Key, std::pair<uint32_t, uint32_t>, std::less<>> holder_colours;
  // `selected`: each list's current row; `chosen`: its selected rows.
  std::map<Key, int, std::less<>> pages, indexes, timers, selected;
  std::map<Key, std::set<int>, std::less<>> chosen;
  std::map<Key, std::vector<std::vector<std::string>>, std::less<>> rows;
  std::map<Key, std::vector<std::pair<int, int>>, std::less<>> icon_slots;
  std::map<Key, std::string, std::less<>> filters, folders;
  std::vector<std::string> popups;  // menus popped up, with 添加工具 visible or not
  // Files the next open-file dialogs return (nullopt: cancelled); an unscripted dialog is
  // cancelled and fails the test. Each dialog shown records its name and filter (UTF-8).
  std::deque<std::optional<std::string>> chosen_files;
  std::vector<std::pair<std::string, std::string>> dialogs_shown;
  std::vector<std::string> dialog_folders_shown;  // as dialogs_shown, the folder each opened in
  struct Picture {
    std::string bytes;
    bool animate = false;
  };
  std::map<Key, std::map<int, Picture>, std::less<>> pictures;
  std::string focused;
  bool close_requested = false;
  int clears = 0;

  // As the layout creates them: its hidden holders (and windowless objects) start hidden.
  FakeWindow() {
    for (const view::Control& c : view::controls())
      if (!c.visible) hidden.insert(Key(c.name));
  }

  // Where the window reports its events (the shell's event table in the tests).
  Sink sink;
  void set_event_sink(Sink s) override { sink = std::move(s); }
  CloseGuard close_guard;
  void set_close_guard(CloseGuard g) override { close_guard = std::move(g); }
  // The user closing the window: true when it closes.
  bool try_close() { return !close_guard || close_guard(); }
  // A key pressed in the window, as a real window hands it on: through view::command_for_key
  // to the sink. False when the key means nothing now.
  bool press(std::string_view key) {
    EXPECT_TRUE(view::is_window_key(key)) << "no such key " << key;
    const std::optional<view::KeyCommand> command = view::command_for_key(*this, key, focused);
    if (!command) return false;
    if (sink) sink(command->control, command->event, 0);
    return true;
  }

  // The user dragging row `from` of a list and dropping it on the insertion line before row
  // `line` (the row count for after the last): a press on a selected row keeps the selection
  // for the drag, a press elsewhere selects its row alone; the drop reports the line.
  void drag(std::string_view list, int from, int line) {
    if (!chosen[Key(named(T::list, list))].count(from)) select_row(list, from);
    if (sink) sink(named(T::list, list), view::Event::row_dragged, line);
  }

  std::vector<std::string> message_texts() const {
    std::vector<std::string> out;
    for (const Shown& m : messages) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> column(std::string_view list, int c) {
    std::vector<std::string> out;
    for (auto& r : rows[Key(list)]) out.push_back(utf8(r.at(c)));
    return out;
  }

  // The layout's name, or a failure of the test.
  static std::string_view named(view::Target target, std::string_view name) {
    if (!view::layout_has(target, name))
      ADD_FAILURE() << "the layout has no " << view::target_name(target) << " named \"" << name
                    << "\"";
    return name;
  }
  using T = view::Target;

  void set_text(std::string_view c, std::string_view t) override {
    texts[Key(named(T::text, c))] = t;
  }
  std::string text(std::string_view c) override {
    if (refusals.count(named(T::text, c))) return {};
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
  }
  // A control listed here holds a character GBK cannot: its text reads as "" and this
  // refusal (UTF-8) is what text_refusal reports.
  std::map<Key, std::string, std::less<>> refusals;
  std::string text_refusal(std::string_view c) override {
    auto it = refusals.find(named(T::text, c));
    return it == refusals.end() ? std::string() : gbk(it->second);
  }
  void set_enabled(std::string_view c, bool e) override {
    named(T::control, c);
    if (e)
      disabled.erase(Key(c));
    else
      disabled.insert(Key(c));
  }
  bool enabled(std::string_view c) override { return !disabled.count(named(T::control, c)); }
  void set_visible(std::string_view c, bool v) override {
    named(T::control, c);
    if (v)
      hidden.erase(Key(c));
    else
      hidden.insert(Key(c));
  }
  bool visible(std::string_view c) override { return !hidden.count(named(T::control, c)); }
  void set_focus(std::string_view c) override { focused = named(T::control, c); }
  void move(std::string_view c, int l, int t) override {
    positions[Key(named(T::holder, c))] = {l, t};
  }
  void set_holder_colours(std::string_view c, uint32_t line, uint32_t fill) override {
    holder_colours[Key(named(T::holder, c))] = {line, fill};
  }
  void set_current_page(std::string_view c, int p) override { pages[Key(named(T::pages, c))] = p; }
  int current_page(std::string_view c) override { return pages[Key(named(T::pages, c))]; }
  void set_current_index(std::string_view c, int i) override {
    indexes[Key(named(T::combo, c))] = i;
  }
  int current_index(std::string_view c) override {
    auto it = indexes.find(named(T::combo, c));
    return it == indexes.end() ? -1 : it->second;
  }
  void clear_rows(std::string_view l) override {
    rows[Key(named(T::list, l))].clear();
    warnings[Key(l)].clear();
    selected[Key(l)] = -1;
    chosen[Key(l)].clear();
    ++clears;
  }
  void append_row(std::string_view l, const std::vector<std::string>& cells) override {
    rows[Key(named(T::list, l))].push_back(cells);
  }
  // Each list's marked rows and their tooltips (UTF-8).
  std::map<Key, std::map<int, std::string>, std::less<>> warnings;
  void set_row_warning(std::string_view l, int r, std::string_view text) override {
    EXPECT_TRUE(r >= 0 && r < row_count(named(T::list, l))) << "no row " << r;
    if (text.empty())
      warnings[Key(l)].erase(r);
    else
      warnings[Key(l)][r] = utf8(text);
  }
  void set_cell(std::string_view l, int r, int c, std::string_view text) override {
    auto& rs = rows[Key(named(T::list, l))];
    EXPECT_TRUE(r >= 0 && r < static_cast<int>(rs.size())) << "no row " << r;
    if (r >= 0 && r < static_cast<int>(rs.size())) rs[r].at(c) = std::string(text);
  }
  int row_count(std::string_view l) override {
    return static_cast<int>(rows[Key(named(T::list, l))].size());
  }
  std::string cell(std::string_view l, int r, int c) override {
    auto& rs = rows[Key(named(T::list, l))];
    if (r < 0 || r >= static_cast<int>(rs.size())) return {};
    return rs[r].at(c);
  }
  int selected_row(std::string_view l) override {
    auto it = selected.find(named(T::list, l));
    const std::set<int>& rows = chosen[Key(l)];
    if (it != selected.end() && rows.count(it->second)) return it->second;
    return rows.empty() ? -1 : *rows.begin();
  }
  void select_row(std::string_view l, int r) override {
    if (r < 0 || r >= row_count(l)) return;
    selected[Key(l)] = r;
    chosen[Key(l)] = {r};
  }
  std::vector<int> selected_rows(std::string_view l) override {
    const std::set<int>& rows = chosen[Key(named(T::list, l))];
    return {rows.begin(), rows.end()};
  }
  void select_rows(std::string_view l, const std::vector<int>& rs) override {
    std::set<int>& rows = chosen[Key(named(T::list, l))];
    rows.clear();
    selected[Key(l)] = -1;
    for (int r : rs)
      if (r >= 0 && r < row_count(l)) {
        if (rows.empty()) selected[Key(l)] = r;
        rows.insert(r);
      }
  }
  void set_menu_enabled(std::string_view m, bool e) override {
    named(T::menu_or_item, m);
    if (e)
      disabled_menus.erase(Key(m));
    else
      disabled_menus.insert(Key(m));
  }
  bool menu_enabled(std::string_view m) override {
    return !disabled_menus.count(named(T::menu_or_item, m));
  }
  void set_menu_item_visible(std::string_view i, bool v) override {
    named(T::menu_item, i);
    if (v)
      hidden_items.erase(Key(i));
    else
      hidden_items.insert(Key(i));
  }
  bool menu_item_visible(std::string_view i) override {
    return !hidden_items.count(named(T::menu_item, i));
  }
  std::set<Key, std::less<>> checked_items;
  void set_menu_item_checked(std::string_view i, bool c) override {
    named(T::menu_item, i);
    if (c)
      checked_items.insert(Key(i));
    else
      checked_items.erase(Key(i));
  }
  bool menu_item_checked(std::string_view i) override {
    return checked_items.count(named(T::menu_item, i)) != 0;
  }
  std::map<Key, std::string, std::less<>> item_texts;  // UTF-8, set through the port
  void set_menu_item_text(std::string_view i, std::string_view t) override {
    named(T::menu_item, i);
    if (t.empty())
      item_texts.erase(Key(i));
    else
      item_texts[Key(i)] = t;
  }
  std::string menu_item_text(std::string_view i) override {
    auto it = item_texts.find(named(T::menu_item, i));
    if (it != item_texts.end()) return it->second;
    const view::MenuItem* item = view::find_menu_item(i);
    return item ? std::string(item->caption) : std::string();
  }
  std::string title;  // GBK
  void set_window_title(std::string_view t) override { title = t; }
  std::string window_title() override { return title; }
  void popup_menu(std::string_view m) override {
    popups.push_back(Key(named(T::menu, m)) +
                     (menu_item_visible("添加工具") ? " with 添加工具" : " without 添加工具"));
    if (on_popup) on_popup(m);
  }
  void set_timer_interval(std::string_view t, int ms) override {
    timers[Key(named(T::timer, t))] = ms;
  }
  int timer_interval(std::string_view t) override { return timers[Key(named(T::timer, t))]; }
  int add_slot(std::string_view b, int l, int t) override {
    icon_slots[Key(named(T::icon_slots, b))].push_back({l, t});
    return static_cast<int>(icon_slots[Key(b)].size()) - 1;
  }
  void set_slot_picture(std::string_view b, int slot, std::string_view bytes,
                        bool animate) override {
    pictures[Key(named(T::icon_slots, b))][slot] = {std::string(bytes), animate};
  }
  view::MessageAnswer show_message(const view::Message& m) override {
    Shown s{utf8(m.text), utf8(m.caption), m.icon, m.buttons, m.preferred};
    messages.push_back(s);
    if (on_message) on_message(s);
    if (m.buttons == view::MessageButtons::ok) return view::MessageAnswer::ok;
    const bool save = m.buttons == view::MessageButtons::save_discard_cancel;
    if (answers.empty()) {
      ADD_FAILURE() << "unscripted question: " << s.text;
      return save ? view::MessageAnswer::cancel : view::MessageAnswer::no;
    }
    view::MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void set_dialog_filter(std::string_view d, std::string_view f) override {
    filters[Key(named(T::dialog, d))] = f;
  }
  std::string dialog_filter(std::string_view d) override {
    return filters[Key(named(T::dialog, d))];
  }
  void set_dialog_folder(std::string_view d, std::string_view f) override {
    folders[Key(named(T::dialog, d))] = f;
  }
  std::string dialog_folder(std::string_view d) override {
    return folders[Key(named(T::dialog, d))];
  }
  std::optional<std::string> choose_open_file(std::string_view d) override {
    named(T::dialog, d);
    dialogs_shown.push_back({Key(d), utf8(filters[Key(d)])});
    dialog_folders_shown.push_back(folders[Key(d)]);
    if (chosen_files.empty()) {
      ADD_FAILURE() << "unscripted file dialog " << d;
      return std::nullopt;
    }
    std::optional<std::string> file = chosen_files.front();
    chosen_files.pop_front();
    return file;
  }
  std::optional<int> choose_in_list(const view::ListChoice& c) override {
    ListShown shown{utf8(c.caption), utf8(c.prompt), {}};
    if (list_answers.empty()) {
      ADD_FAILURE() << "unscripted list box " << shown.caption;
      return std::nullopt;
    }
    const ListAnswer answer = list_answers.front();
    list_answers.pop_front();
    const std::vector<std::vector<std::string>> rows =
        c.search ? c.search(gbk(answer.typed)) : c.rows;
    for (const std::vector<std::string>& row : rows) {
      shown.rows.emplace_back();
      for (const std::string& cell : row) shown.rows.back().push_back(utf8(cell));
    }
    lists_shown.push_back(shown);
    if (answer.row && (*answer.row < 0 || *answer.row >= static_cast<int>(rows.size())))
      ADD_FAILURE() << "row " << *answer.row << " chosen of " << rows.size() << " shown";
    return answer.row;
  }
  // Six pixels a byte: enough for rules that only compare widths.
  int text_width(std::string_view t) override { return static_cast<int>(t.size()) * 6; }
  void request_close() override { close_requested = true; }
};

}  // namespace app_test
