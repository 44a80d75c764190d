/*
 * Builds the main window from the layout's control table and carries its events to whoever set the
 * sink. The constructor creates each control as a widget, timer or plain object keyed by its name.
 * It then sets accessible names and label buddies, binds the layout's keys, and colours
 * everything, from the desktop's high-contrast colours when it asks for them. Tab order, key
 * actions, closing and dropped files go to callbacks set from outside. Dropped paths are queued
 * and handed over one at a time, only while modal_depth_ is zero.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "ui/accessible.h"
#include "ui/fonts.h"
#include "ui/high_contrast.h"
#include "ui/widgets.h"
#include "view/access.h"
#include "view/keys.h"
#include "view/layout.h"
#include "view/names.h"

namespace ui {

namespace {

// Colour as #rrggbb for style sheets.
QString hex(uint32_t colour) {
  return rgb(colour).name();
}

// Starts from the application palette so other roles keep the desktop's colours. Text and
// background are set in every group, so an inactive or disabled control shows the same pair.
QPalette palette_of(QPalette p, uint32_t text, uint32_t background) {
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::WindowText, rgb(text));
    p.setColor(group, QPalette::Text, rgb(text));
    p.setColor(group, QPalette::ButtonText, rgb(text));
    p.setColor(group, QPalette::Window, rgb(background));
    p.setColor(group, QPalette::Base, rgb(background));
    p.setColor(group, QPalette::Button, rgb(background));
  }
  return p;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  const view::WindowLayout& w = view::window_layout();
  setObjectName(QStringLiteral("主窗口"));
  setWindowTitle(qs(w.caption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("客户区"));
  // Controls are placed by absolute geometry inside this fixed-size area.
  client_->setFixedSize(w.client_width, w.client_height);
  client_->setAutoFillBackground(true);
  setCentralWidget(client_);
  install_accessible_roles();
  // A menu item is reported as a click on a control named by the item's text.
  menu_bar_ = std::make_unique<MenuBar>(
      menuBar(), [this](const QString& item) { report(item, view::Event::clicked); });
  // build_names and apply_colours look widgets up by name, so they must follow build_controls.
  build_controls();
  build_names();
  build_keys();
  // Set before apply_colours, which reads it.
  system_colours_ = high_contrast_colours(QApplication::palette());
  apply_colours();
  // Fixed frame: the client area and the menu bar decide the size.
  setFixedSize(w.client_width, w.client_height + menuBar()->sizeHint().height());
}

void MainWindow::centre_on_screen() {
  QScreen* s = screen();
  if (!s) return;
  QRect frame = frameGeometry();
  frame.moveCenter(s->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::build_keys() {
  static constexpr auto kKeys = view::window_keys();
  // key views the static key table, which outlives every shortcut that captures it; an empty key
  // binds nothing.
  for (std::string_view key : kKeys) {
    if (key.empty()) continue;
    for (const QKeySequence& sequence : key_sequences(key)) {
      auto* shortcut = new QShortcut(sequence, this);
      shortcut->setContext(Qt::WindowShortcut);
      // key_handler_ is looked up at each press, so a handler set after construction still takes
      // effect.
      connect(shortcut, &QShortcut::activated, this, [this, key] {
        if (key_handler_) key_handler_(key);
      });
    }
  }
  // F10 opens the menu bar at its first menu, as on Windows.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  f10->setContext(Qt::WindowShortcut);
  connect(f10, &QShortcut::activated, this, [this] { menu_bar_->open_first_menu(); });
}

void MainWindow::build_names() {
  for (const view::Control& c : view::controls()) {
    QWidget* w = widgets_.value(qs(c.name));
    if (!w) continue;
    if (const std::string name = view::accessible_name(c); !name.empty())
      w->setAccessibleName(qs(name));
    // Only edits, combos and animation boxes become a label's buddy, so the label's mnemonic moves
    // the focus to them.
    if (c.kind != view::Kind::edit && c.kind != view::Kind::combo &&
        c.kind != view::Kind::animation_box)
      continue;
    if (const view::Control* label = view::label_of(c))
      if (auto* l = qobject_cast<QLabel*>(widgets_.value(qs(label->name)))) l->setBuddy(w);
  }
}

void MainWindow::build_controls() {
  for (const view::Control& c : view::controls()) {
    const QString name = qs(c.name);
    // Timers and file dialogs are objects of the window, not widgets.
    if (c.kind == view::Kind::timer) {
      add_timer(c);
      continue;
    }
    if (c.kind == view::Kind::file_dialog) {
      auto* d = new QObject(this);
      d->setObjectName(name);
      dialogs_.insert(name, d);
      continue;
    }
    // Controls are built in table order and parent_for only finds containers already built, so a
    // parent listed after its child leaves the child on the client area.
    QWidget* widget = make_widget(c, parent_for(c));
    widget->setObjectName(name);
    widget->setGeometry(c.left, c.top, c.width, c.height);
    const int pixels = view::font_pixel_height(c.font);
    // A pixel height of zero or less keeps the inherited font.
    if (pixels > 0) widget->setFont(layout_font(pixels));
    widget->setEnabled(c.enabled);
    widget->setVisible(c.visible);
    // Raised so a later control is drawn above an earlier sibling it overlaps.
    widget->raise();
    widgets_.insert(name, widget);
  }
}

QWidget* MainWindow::parent_for(const view::Control& c) {
  if (c.parent.empty()) return client_;
  QWidget* container = widgets_.value(qs(c.parent));
  if (!container) return client_;
  // A panel lies on a page of the page container.
  const view::Control* entry = view::find_control(c.parent);
  // c.page picks the page, which page_of creates if the container has fewer.
  return entry->kind == view::Kind::tab_container ? page_of(container, c.page) : container;
}

QWidget* MainWindow::make_widget(const view::Control& c, QWidget* parent) {
  // Each widget reports under its layout name; going through report means a sink set later is
  // still used.
  Report report = [this, name = qs(c.name)](view::Event event, int arg) {
    this->report(name, event, arg);
  };
  switch (c.kind) {
    case view::Kind::holder:
    case view::Kind::panel:
      return make_holder(c, parent);
    case view::Kind::tab_container:
      return make_page_container(c, parent);
    case view::Kind::label:
      return make_label(c, parent, std::move(report));
    case view::Kind::edit:
      return make_edit_box(c, parent, std::move(report));
    case view::Kind::combo:
      return make_combo_box(c, parent, std::move(report));
    case view::Kind::flat_button:
      return make_flat_button(c, parent, std::move(report));
    case view::Kind::animation_box:
      return make_animation_box(c, parent, std::move(report));
    case view::Kind::list_view:
      return make_tool_list(c, parent, std::move(report));
    case view::Kind::drawing_surface:
    case view::Kind::drop_target:
    case view::Kind::timer:
    case view::Kind::file_dialog:
      break;
  }
  // Drawing surfaces and drop targets become plain widgets; timers and file dialogs never reach
  // here from build_controls.
  return new QWidget(parent);
}

void MainWindow::add_timer(const view::Control& c) {
  const QString name = qs(c.name);
  auto* t = new QTimer(this);
  t->setObjectName(name);
  timers_.insert(name, t);
  // Without a tick in the layout, the timer's timeouts report nothing.
  if (c.reports(view::Event::tick))
    connect(t, &QTimer::timeout, this, [this, name] { report(name, view::Event::tick); });
}

view::ControlColours MainWindow::colours_of(const view::Control& c) const {
  // nullptr asks view::colours_of for the layout's own colours.
  return view::colours_of(c, system_colours_ ? &*system_colours_ : nullptr);
}

void MainWindow::apply_colours() {
  const view::SystemColours* system = system_colours_ ? &*system_colours_ : nullptr;
  const uint32_t text = system ? system->window_text : view::layout_data::kLight;
  client_->setPalette(palette_of(QApplication::palette(), text, view::window_background(system)));
  for (const view::Control& c : view::controls())
    if (QWidget* w = widgets_.value(qs(c.name))) colour_control(c, w);
  // Runs after the list's palette is set, so the warning foreground overrides it.
  colour_warning_rows();
}

void MainWindow::colour_control(const view::Control& c, QWidget* w) {
  const view::ControlColours k = colours_of(c);
  const QPalette plain = palette_of(QApplication::palette(), k.text, k.background);
  switch (c.kind) {
    case view::Kind::holder:
    case view::Kind::panel:
      if (auto* h = qobject_cast<HolderWidget*>(w))
        h->set_system_colours(high_contrast() ? std::optional(std::pair(k.line, k.fill))
                                              : std::nullopt);
      break;
    case view::Kind::edit: {
      const QString kind = c.multi_line ? QStringLiteral("QTextEdit") : QStringLiteral("QLineEdit");
      // The border turns to the focus colour while the box has the keyboard.
      w->setStyleSheet(
          QStringLiteral("%1 { border: 1px solid %2; color: %3; background: %4; } "
                         "%1:focus { border-color: %5; }")
              .arg(kind, hex(k.line), hex(k.text), hex(k.background), hex(k.focus_line)));
      break;
    }
    case view::Kind::combo:
      w->setStyleSheet(QStringLiteral("QComboBox, QComboBox QAbstractItemView { color: %1; "
                                      "background: %2; }")
                           .arg(hex(k.text), hex(k.background)));
      break;
    case view::Kind::flat_button:
      if (auto* b = qobject_cast<FlatButton*>(w))
        b->set_colours({k.normal.text, k.normal.background}, {k.hover.text, k.hover.background},
                       {k.focus.text, k.focus.background}, k.focus_line);
      break;
    case view::Kind::animation_box:
      w->setPalette(plain);
      if (auto* box = qobject_cast<AnimationBox*>(w)) box->set_focus_line(k.focus_line);
      break;
    case view::Kind::list_view: {
      QPalette p = plain;
      // The selection shows only while the list has the focus.
      p.setColor(QPalette::Inactive, QPalette::Highlight, rgb(k.background));
      p.setColor(QPalette::Inactive, QPalette::HighlightedText, rgb(k.text));
      w->setPalette(p);
      break;
    }
    case view::Kind::label:
    case view::Kind::tab_container:
      w->setPalette(plain);
      break;
    case view::Kind::drawing_surface:
    case view::Kind::drop_target:
    case view::Kind::timer:
    case view::Kind::file_dialog:
      break;
  }
}

// A row whose tool's file is missing carries its note as tooltip.
void MainWindow::colour_warning_rows() {
  QTreeWidget* list = tool_list();
  if (!list) return;
  const QBrush warning(rgb(colours_of(*view::find_control(view::names::kToolList)).warning_text));
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // Only rows with a tooltip are recoloured, in every column.
    if (item->toolTip(0).isEmpty()) continue;
    for (int c = 0; c < list->columnCount(); ++c) item->setForeground(c, warning);
  }
}

void MainWindow::changeEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  // The window's own palette is the desktop's (it never sets one): a change of it is the
  // desktop's.
  if (type == QEvent::PaletteChange || type == QEvent::ThemeChange) {
    // Recomputed on each change, so leaving high contrast brings back the layout's colours.
    system_colours_ = high_contrast_colours(QApplication::palette());
    apply_colours();
  }
  QMainWindow::changeEvent(event);
}

std::string MainWindow::focused_control() const {
  // Walks up from the focused widget to the first ancestor registered under its own name, so the
  // focus on an inner child counts as its control. If no ancestor is registered, the result is an
  // empty string.
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
    const QString name = w->objectName();
    if (widgets_.value(name) == w) {
      const QByteArray utf8 = name.toUtf8();
      return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
  }
  return {};
}

// Tab and Shift+Tab go where the focus mover says, never along Qt's own chain.
bool MainWindow::focusNextPrevChild(bool next) {
  if (!focus_mover_) return QMainWindow::focusNextPrevChild(next);
  const std::string focused = focused_control();
  // Gets the current control and whether to go backwards, and returns the next control's name. An
  // unknown name leaves the focus where it is, and true is returned anyway so Qt moves nothing.
  const std::string_view to = focus_mover_(focused, !next);
  if (QWidget* w = widgets_.value(qs(to)))
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

QTreeWidget* MainWindow::tool_list() const {
  return qobject_cast<QTreeWidget*>(widgets_.value(qs(view::names::kToolList)));
}

void MainWindow::report(const QString& name, view::Event event, int arg) {
  QByteArray utf8 = name.toUtf8();
  // The UTF-8 copy lives only for this call, so the sink must not keep the view.
  report(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), event, arg);
}

void MainWindow::report(std::string_view control, view::Event event, int arg) {
  // Events are dropped while no sink is set.
  if (sink_) sink_(control, event, arg);
}

namespace {

// Native paths of the dropped local files and folders, in the order the desktop gives them.
std::vector<std::string> local_paths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Remote URLs and empty paths are skipped.
    if (!url.isLocalFile()) continue;
    QByteArray utf8 = url.toLocalFile().toUtf8();
    if (!utf8.isEmpty()) paths.emplace_back(utf8.constData(), static_cast<size_t>(utf8.size()));
  }
  return paths;
}

}  // namespace

void MainWindow::set_drop_receiver(Receiver receiver) {
  drop_receiver_ = std::move(receiver);
  setAcceptDrops(static_cast<bool>(drop_receiver_));
  // Edit boxes take drops themselves (as text); the window answers for them.
  if (drop_receiver_ && !drop_filters_installed_) {
    // Filters go once onto the widgets that accept drops at that moment; widgets made later get
    // none.
    for (QWidget* w : findChildren<QWidget*>())
      if (w->acceptDrops()) w->installEventFilter(this);
    drop_filters_installed_ = true;
  }
}

bool MainWindow::take_drop(QEvent* event) {
  if (!drop_receiver_) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  std::vector<std::string> paths = local_paths(drop->mimeData());
  // A drag with no local file is left to the widget or the base class.
  if (paths.empty()) return false;
  // Copy, so the desktop never deletes the dragged files.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    // Handed over once the drop has finished, so the desktop's drag is not held while the
    // add panel asks something.
    held_drops_.push_back(std::move(paths));
    hand_over_later();
  }
  return true;
}

void MainWindow::end_modal() {
  if (modal_depth_ > 0) --modal_depth_;
  // Closing the last modal box releases the drops held back while it was open.
  if (modal_depth_ == 0 && !held_drops_.empty()) hand_over_later();
}

void MainWindow::hand_over_later() {
  // Queued, so the receiver runs from the event loop after the current event has returned.
  QMetaObject::invokeMethod(this, &MainWindow::hand_over_next_drop, Qt::QueuedConnection);
}

void MainWindow::hand_over_next_drop() {
  // A call that arrives while a box is open does nothing; end_modal schedules another once the
  // depth is back to zero.
  if (modal_depth_ > 0 || held_drops_.empty()) return;
  std::vector<std::string> paths = std::move(held_drops_.front());
  held_drops_.pop_front();
  if (drop_receiver_) drop_receiver_(paths);
  // The next one waits for this one's boxes; its own call may have been spent meanwhile.
  if (modal_depth_ == 0 && !held_drops_.empty()) hand_over_later();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (close_guard_ && !close_guard_())
    event->ignore();
  else
    QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!take_drop(event)) QMainWindow::dragEnterEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!take_drop(event)) QMainWindow::dragMoveEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!take_drop(event)) QMainWindow::dropEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window's own drags come through its drag handlers, so only children's are taken here and
  // each drop is handled once.
  if (watched != this && take_drop(event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace ui
