// The main window, built once from the layout data. Every widget, menu, menu item and timer
// carries its layout name as object name; bound events are reported by name.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/menu_bar.h"
#include "view/colours.h"
#include "view/drop_source.h"
#include "view/events.h"
#include "view/layout.h"

class QMenu;
class QAction;
class QTimer;
class QTreeWidget;

namespace ui {

// Files and folders dropped anywhere on the window (its edit boxes included) go to the drop
// receiver while one is set; without one every widget takes drops as Qt's own would.
class MainWindow : public QMainWindow, public view::DropSource, public view::EventSource {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void set_event_sink(Sink sink) override { sink_ = std::move(sink); }
  void set_close_guard(CloseGuard guard) override { close_guard_ = std::move(guard); }
  // Reports an event of a control as the window's own widgets do.
  void report(std::string_view control, view::Event event, int arg = 0);

  // The window's keys (the menu items' shortcuts and Escape, in the layout's words) go to
  // the key handler, which decides what they stand for; the window port sets it.
  using KeyHandler = std::function<void(std::string_view key)>;
  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }

  // Where Tab (or Shift+Tab, `backwards`) takes the keyboard from the control named
  // `focused`: a control's name, "" to leave it where it is. The window port sets it.
  using FocusMover = std::function<std::string_view(std::string_view focused, bool backwards)>;
  void set_focus_mover(FocusMover mover) { focus_mover_ = std::move(mover); }
  // The layout name of the control that has the keyboard, "" for none.
  std::string focused_control() const;

  // What a control is drawn in now: the layout's colours, or the desktop's in high contrast.
  view::ControlColours colours_of(const view::Control& c) const;
  bool high_contrast() const { return system_colours_.has_value(); }

  QWidget* widget(const QString& name) const { return widgets_.value(name); }
  QMenu* menu(const QString& name) const { return menu_bar_->menu(name); }
  QAction* action(const QString& name) const { return menu_bar_->action(name); }
  QTimer* timer(const QString& name) const { return timers_.value(name); }
  QObject* dialog(const QString& name) const { return dialogs_.value(name); }
  QTreeWidget* tool_list() const;
  QWidget* client_area() const { return client_; }

  // Places the window at the centre of its screen.
  void centre_on_screen();

  void set_drop_receiver(Receiver receiver) override;
  // While a box or a file dialog is up, dropped files wait until it has closed, then reach
  // the receiver once each, in the order they came (the panel a drop opens would otherwise
  // stand under the box, or ask its own question inside the box's loop).
  void begin_modal() { ++modal_depth_; }
  void end_modal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void build_keys();
  void build_controls();
  // Names for screen readers, and each edit box's label as its buddy.
  void build_names();
  // Colours every control as the desktop asks now (high contrast or not).
  void apply_colours();
  void colour_control(const view::Control& c, QWidget* widget);
  void colour_warning_rows();
  // The parent widget of a control: the client area, its holder or panel, or its page.
  QWidget* parent_for(const view::Control& c);
  // A control of its kind (widgets.h), its events reported by its name.
  QWidget* make_widget(const view::Control& c, QWidget* parent);
  void add_timer(const view::Control& c);
  void report(const QString& name, view::Event event, int arg = 0);
  // Takes a drag or drop of local files for the receiver; false leaves the event alone.
  bool take_drop(QEvent* event);
  // Hands the oldest held drop to the receiver once no box is up.
  void hand_over_next_drop();
  void hand_over_later();

  Sink sink_;
  CloseGuard close_guard_;
  KeyHandler key_handler_;
  FocusMover focus_mover_;
  std::optional<view::SystemColours> system_colours_;
  QWidget* client_ = nullptr;
  std::unique_ptr<MenuBar> menu_bar_;
  QHash<QString, QWidget*> widgets_;
  QHash<QString, QTimer*> timers_;
  QHash<QString, QObject*> dialogs_;
  Receiver drop_receiver_;
  bool drop_filters_installed_ = false;
  int modal_depth_ = 0;
  std::deque<std::vector<std::string>> held_drops_;
};

}  // namespace ui
