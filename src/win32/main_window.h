// The main window on Windows, built once from the layout data with the system's own
// controls: the menu bar, the report list view, edit boxes, the combo box, owner-drawn flat
// buttons, labels, holders and the page container, the icon slots and the timer. Bound events
// are reported by the control's layout name, as the Qt window reports them.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "view/drop_source.h"
#include "view/events.h"
#include "view/layout.h"
#include "win32/picture.h"

namespace win32 {

class SlotBox;

class MainWindow : public view::DropSource, public view::EventSource {
 public:
  // Gets the window's keys in the layout's words ("Ctrl+N", "Enter", "Escape", ...); true
  // when the key stood for something and was used.
  using KeyHandler = std::function<bool(std::string_view key)>;

  // Creates the window, hidden, with every control of the layout.
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  void set_event_sink(Sink sink) override { sink_ = std::move(sink); }
  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }
  void report(std::string_view control, view::Event event, int arg = 0);

  // The window of a control; nullptr for a name the layout lacks and for the layout's
  // windowless objects (timer, file dialogs, measuring surface, drop target).
  HWND control(std::string_view name) const;
  const view::Control* spec_of(HWND control) const;
  SlotBox* slot_box(std::string_view name) const;

  // Menus of the menu bar and their items, by caption.
  bool menu_enabled(std::string_view caption) const;
  void set_menu_enabled(std::string_view caption, bool enabled);
  bool item_visible(std::string_view caption) const;
  void set_item_visible(std::string_view caption, bool visible);
  // The command identifier of an item, 0 for none.
  UINT item_id(std::string_view caption) const;
  // Shows a menu at the cursor; a chosen item has been reported when it returns.
  void popup_menu(std::string_view caption);

  // The layout's timer: 0 stops it.
  void set_timer(std::string_view name, int ms);
  int timer_interval(std::string_view name) const;

  // The rows of a list view, which the window keeps and the list draws from. The list learns
  // of appended rows once, when it is next asked or the loop runs, so that thousands of tools
  // fill at once.
  void clear_rows(HWND list);
  void append_row(HWND list, std::vector<std::wstring> cells);
  int row_count(HWND list) const;
  // Tells the list of the rows appended since; before anything asks it about its rows.
  void sync_rows(HWND list);

  // Holder colours.
  void set_holder_colours(HWND holder, uint32_t line, uint32_t fill);
  // Shows page `page` of the page container, hides the others.
  void set_page(HWND pages, int page);
  int page(HWND pages) const;

  // Shows the window, centred on the work area.
  void show_centred();
  // Runs the message loop until the window is gone; the exit code.
  int run();
  // Handles one message the way the loop does (the window's keys first); tests use it to
  // pump messages.
  void dispatch(MSG& message);

  void set_drop_receiver(Receiver receiver) override;

 private:
  struct Menu {
    const view::Menu* entry;
    HMENU handle;
    bool enabled = true;
  };
  struct Item {
    const view::MenuItem* entry;
    int menu;  // index into menus_
    UINT id;
    bool enabled = true, visible = true;
  };
  struct Holder {
    uint32_t line = 0, fill = 0;
    std::vector<HWND> pages;  // the page container's pages
    int page = 0;
  };

  static LRESULT CALLBACK main_proc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK holder_proc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  static LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  void register_classes();
  void build_menus();
  void rebuild_menu(int menu);
  void build_controls();
  HWND parent_for(const view::Control& c);
  HWND make_control(const view::Control& c, HWND parent, int id);
  HWND make_holder(const view::Control& c, HWND parent, int id);
  HWND make_list(const view::Control& c, HWND parent, int id);
  HWND make_edit(const view::Control& c, HWND parent, int id);
  HWND make_combo(const view::Control& c, HWND parent, int id);

  // Messages of the controls, which reach their parents (the window or a holder).
  bool on_control_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  void on_command(WPARAM wparam, LPARAM lparam);
  bool on_notify(const NMHDR& header);
  void give_cell(NMLVDISPINFOW& info);
  LRESULT on_colour(HDC dc, HWND control, UINT message);
  void draw_button(const DRAWITEMSTRUCT& item);
  void draw_combo_item(const DRAWITEMSTRUCT& item);
  void paint_holder(HWND holder);
  void on_drop(HDROP drop);
  bool take_key(const MSG& message);
  HBRUSH brush(uint32_t rgb);

  // First: pictures are released before GDI+ stops.
  GdiplusSession gdiplus_;
  HWND window_ = nullptr;
  HMENU bar_ = nullptr;
  bool closing_for_good_ = false;  // the user or the logic closed it: the loop ends
  Sink sink_;
  KeyHandler key_handler_;
  Receiver drop_receiver_;
  std::deque<std::vector<std::string>> pending_drops_;
  std::vector<Menu> menus_;
  std::vector<Item> items_;
  std::map<std::string, HWND, std::less<>> controls_;
  std::map<HWND, const view::Control*> specs_;
  std::map<HWND, Holder> holders_;
  std::map<HWND, std::vector<std::vector<std::wstring>>> rows_;
  std::vector<HWND> rows_appended_;  // lists with rows they have not been told of
  std::map<std::string, std::unique_ptr<SlotBox>, std::less<>> slot_boxes_;
  std::map<std::string, int, std::less<>> timers_;  // name -> interval (0: stopped)
  std::map<uint32_t, HBRUSH> brushes_;
  HWND hovered_button_ = nullptr;
};

// The icon slots of an animation box: pictures at fixed places that report left
// double-clicks and right presses by slot, and play a chosen GIF for good.
class SlotBox {
 public:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  SlotBox(MainWindow& owner, const view::Control& box, HWND parent, int id);
  ~SlotBox();
  HWND handle() const { return box_; }
  int add_slot(int left, int top);
  int slot_count() const { return static_cast<int>(slots_.size()); }
  void set_picture(int slot, std::string_view bytes, bool animate);
  // Size of what a slot shows (32 x 32 while empty), and whether it plays.
  SIZE slot_size(int slot) const;
  bool playing(int slot) const;
  int shown_frame(int slot) const;
  // The slot at a point of the box, -1 for none.
  int slot_at(POINT p) const;

 private:
  struct Slot {
    int left, top;
    std::unique_ptr<Picture> picture;
    bool playing = false;
  };
  void paint();
  void next_frame(int slot);

  MainWindow& owner_;
  const view::Control& spec_;
  HWND box_ = nullptr;
  std::vector<Slot> slots_;
};

}  // namespace win32
