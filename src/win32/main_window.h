// The main window on Windows, built once from the layout data with the system's own
// controls (one file per kind, widgets.h): the menu bar, the tool list, edit boxes, the combo
// box, flat buttons, labels, holders and the page container, the icon slots and the timer.
// Bound events are reported by the control's layout name, as the Qt window reports them: what
// a control sends the window goes back to the control, which knows what it stands for.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/drop_source.h"
#include "view/events.h"
#include "view/layout.h"
#include "win32/accessible.h"
#include "win32/animation_box.h"
#include "win32/holder.h"
#include "win32/menu_bar.h"
#include "win32/picture.h"
#include "win32/tool_list.h"
#include "win32/widgets.h"

namespace win32 {

class MainWindow : public view::DropSource, public view::EventSource, public ControlHost {
 public:
  // Gets the window's keys in the layout's words ("Ctrl+N", "Enter", "Escape", ...) with the
  // layout name of the control that has the keyboard ("" for none of ours); true when the
  // key stood for something and was used.
  using KeyHandler = std::function<bool(std::string_view key, std::string_view focused)>;
  // Where Tab (or Shift+Tab) takes the keyboard from the control named; "" for nowhere.
  using FocusMover = std::function<std::string_view(std::string_view focused, bool backwards)>;

  // Creates the window, hidden, with every control of the layout.
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  void set_event_sink(Sink sink) override { sink_ = std::move(sink); }
  void set_close_guard(CloseGuard guard) override { close_guard_ = std::move(guard); }
  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }
  void set_focus_mover(FocusMover mover) { focus_mover_ = std::move(mover); }
  void report(std::string_view control, view::Event event, int arg = 0) override;

  // The window of a control; nullptr for a name the layout lacks and for the layout's
  // windowless objects (timer, file dialogs, measuring surface, drop target).
  HWND control(std::string_view name) const;
  const view::Control* entry_of(HWND control) const override;
  Control* control_of(HWND window) const override;
  Control* control_of(const view::Control& entry) const override;
  AnimationBox* animation_box(std::string_view name) const;
  ToolList* tool_list(HWND list) const;
  // A holder, panel or page container.
  HolderWidget* holder(HWND holder) const;
  // Appends a row to a tool list, which learns of it once the loop runs or it is asked.
  void append_row(ToolList& list, std::vector<std::wstring> cells);
  // Moves a holder to a place of the layout (the place is kept through changes of scale).
  void move_holder(HWND holder, int left, int top);

  // The dpi the window is drawn at; every control stands at its layout place scaled to it.
  int dpi() const override { return dpi_; }
  const view::SystemColours* system_colours() const override {
    return system_colours_ ? &*system_colours_ : nullptr;
  }
  // Reads again whether the system asks for high contrast, and draws every control so.
  void follow_high_contrast();
  // Whether the system asks for high contrast: SPI_GETHIGHCONTRAST unless replaced (Wine
  // never says yes, so its tests stand in for it).
  using HighContrastAsked = std::function<bool()>;
  void set_high_contrast_asked(HighContrastAsked asked) { high_contrast_asked_ = std::move(asked); }
  // The window's icons, from the program's icon resource at the sizes for its dpi.
  HICON big_icon() const { return big_icon_; }
  HICON small_icon() const { return small_icon_; }

  // While a modal box or dialog is up nothing dropped is handed over: the drops wait until
  // the last one has closed.
  void begin_modal() { ++modal_depth_; }
  void end_modal();

  MenuBar& menu_bar() { return menu_bar_; }
  // Shows a menu at the cursor; a chosen item has been reported when it returns.
  void popup_menu(std::string_view caption);

  // The layout's timer: 0 stops it.
  void set_timer(std::string_view name, int ms);
  int timer_interval(std::string_view name) const;

  // Shows the window, centred on the work area.
  void show_centred();
  // Runs the message loop until the window is gone; the exit code.
  int run();
  // Handles one message the way the loop does (the window's keys first); tests use it to
  // pump messages.
  void dispatch(MSG& message);

  void set_drop_receiver(Receiver receiver) override;

 private:
  static LRESULT CALLBACK main_proc(HWND, UINT, WPARAM, LPARAM);
  static void register_class();

  void build_controls();
  HWND parent_for(const view::Control& c);
  // The control of an entry's kind, its window not made yet.
  std::unique_ptr<Control> make_control(const view::Control& c);
  // What a screen reader reads of a control beyond its name and role.
  AccessibleParts accessible_parts(const view::Control& c, HWND w);
  // The system's colours while it asks for high contrast.
  std::optional<view::SystemColours> high_contrast_colours() const;
  // Every control, font, border and icon at the window's dpi; the client area at the
  // layout's size scaled.
  void lay_out();
  void fit_client_area();
  void load_icons();
  void on_dpi_changed(int dpi, const RECT& suggested);
  bool move_focus(const MSG& message);
  std::string_view focused_name() const;

  void on_drop(HDROP drop);
  bool take_key(const MSG& message);
  // The context key or Shift+F10 on a list that has a popup menu opens it at the row with
  // the keyboard, as a right click opens it at the mouse.
  bool take_context_key(const MSG& message);
  HBRUSH brush(uint32_t rgb) override;

  // First: pictures are released before GDI+ stops.
  GdiplusSession gdiplus_;
  MenuBar menu_bar_;
  HWND window_ = nullptr;
  bool closing_for_good_ = false;  // the user or the logic closed it: the loop ends
  int dpi_ = 96;
  std::optional<view::SystemColours> system_colours_;
  HighContrastAsked high_contrast_asked_;
  int modal_depth_ = 0;
  std::optional<POINT> popup_at_;  // where the next popup menu opens, when not at the mouse
  HICON big_icon_ = nullptr, small_icon_ = nullptr;
  Sink sink_;
  CloseGuard close_guard_;
  KeyHandler key_handler_;
  FocusMover focus_mover_;
  std::map<HWND, POINT> moved_;  // holders moved since, by their layout place
  Receiver drop_receiver_;
  std::deque<std::vector<std::string>> pending_drops_;
  std::map<std::string, HWND, std::less<>> controls_;
  std::map<HWND, const view::Control*> entries_;
  // The controls with a window, by their index in the layout (null for the windowless ones);
  // each is known here before its window is made.
  std::vector<std::unique_ptr<Control>> objects_;
  std::map<std::string, int, std::less<>> timers_;  // name -> interval (0: stopped)
  std::map<uint32_t, HBRUSH> brushes_;
};

}  // namespace win32
