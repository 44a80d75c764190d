/*
 * Adapts the app's port interface to a Qt MainWindow. Each call names a layout control, menu,
 * item, timer or dialog; the name is looked up among the window's objects, usually after `known`
 * accepts it for the call's target kind, and the result is cast to the Qt class the call needs. On
 * a miss or the wrong class, setters do nothing and getters return -1, 0, false or empty. Host
 * text arrives as GBK bytes and is converted with from_host and platform::utf8_to_gbk, while
 * show_text and menu captions take UTF-8. CR LF is turned into LF for multi-line widgets and back
 * again. Message boxes, the file chooser and the list choice run between the window's begin_modal
 * and end_modal.
 */
#include "ui/window_port.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/list_choice_box.h"
#include "ui/widgets.h"
#include "view/file_types.h"
#include "view/focus.h"
#include "view/keys.h"
#include "view/names.h"

namespace ui {

namespace {

// Builds from pointer and length because a string_view need not end in a NUL.
QString qname(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Takes its length from the byte array, so embedded NULs survive the copy.
std::string to_std(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Host texts break lines with CR LF; Qt's widgets with LF.
QString to_widget_lines(QString s) {
  return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Collapses CR LF first so that an existing pair is not doubled: "a\r\nb\nc" becomes "a\nb\nc" and
// then "a\r\nb\r\nc".
QString to_host_lines(QString s) {
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

}  // namespace

// Host bytes (GBK) go to UTF-8 first and then into a QString.
QString from_host(std::string_view gbk) {
  return QString::fromStdString(platform::gbk_to_utf8(gbk));
}

QtWindowPort::QtWindowPort(MainWindow& window) : window_(window) {
  // Each key the window passes in is resolved against the focused control's name; only keys that
  // map to a command are reported, as that command's control and event.
  window_.set_key_handler([this](std::string_view key) {
    const std::string name = window_.focused_control();
    if (std::optional<view::KeyCommand> command = view::command_for_key(*this, key, name))
      window_.report(command->control, command->event);
  });
  // Tab order is decided by the layout, not by Qt's own focus chain.
  window_.set_focus_mover([this](std::string_view focused, bool backwards) {
    return view::next_focus(*this, focused, backwards);
  });
}

// Both callbacks capture `this`, so they are cleared here; otherwise the window could call into a
// destroyed port.
QtWindowPort::~QtWindowPort() {
  window_.set_key_handler({});
  window_.set_focus_mover({});
}

// The "%s" format keeps a '%' in the note from being read as a format directive.
void QtWindowPort::warn(const std::string& note) {
  qWarning("%s", note.c_str());
}

// Null when `known` rejects the name for this target kind, or when the window has no widget by
// that name.
QWidget* QtWindowPort::widget(view::Target target, std::string_view control) {
  return known(target, control) ? window_.widget(qname(control)) : nullptr;
}

QMenu* QtWindowPort::menu(std::string_view name) {
  return known(view::Target::menu, name) ? window_.menu(qname(name)) : nullptr;
}

QAction* QtWindowPort::action(std::string_view name) {
  return known(view::Target::menu_item, name) ? window_.action(qname(name)) : nullptr;
}

QTimer* QtWindowPort::timer(std::string_view name) {
  return known(view::Target::timer, name) ? window_.timer(qname(name)) : nullptr;
}

QObject* QtWindowPort::dialog(std::string_view name) {
  return known(view::Target::dialog, name) ? window_.dialog(qname(name)) : nullptr;
}

// Looks the widget up directly, without `known`. Returns false when it is not one of the four
// text-bearing classes handled here.
bool QtWindowPort::show_text(std::string_view control, const std::string& utf8) {
  const QString shown = QString::fromStdString(utf8);
  QWidget* w = window_.widget(qname(control));
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(shown);
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    t->setPlainText(to_widget_lines(shown));
  } else if (auto* b = qobject_cast<QPushButton*>(w)) {
    b->setText(shown);  // the flat button draws CR LF as a line break
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(to_widget_lines(shown));
  } else {
    return false;
  }
  return true;
}

// Multi-line widgets give LF and are turned back to CR LF; the result is UTF-8, and it is empty
// for any other widget class.
std::string QtWindowPort::shown_text(std::string_view control) {
  QWidget* w = window_.widget(qname(control));
  if (auto* e = qobject_cast<QLineEdit*>(w)) return to_std(e->text());
  if (auto* t = qobject_cast<QTextEdit*>(w)) return to_std(to_host_lines(t->toPlainText()));
  if (auto* b = qobject_cast<QPushButton*>(w)) return to_std(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return to_std(to_host_lines(l->text()));
  return {};
}

void QtWindowPort::set_enabled(std::string_view control, bool enabled) {
  if (QWidget* w = widget(view::Target::control, control)) w->setEnabled(enabled);
}

bool QtWindowPort::enabled(std::string_view control) {
  QWidget* w = widget(view::Target::control, control);
  return w && w->isEnabled();
}

void QtWindowPort::set_visible(std::string_view control, bool visible) {
  if (QWidget* w = widget(view::Target::control, control)) w->setVisible(visible);
}

// Visible as the layout means it: the control's own flag, whether or not the window is
// on screen yet.
bool QtWindowPort::visible(std::string_view control) {
  QWidget* w = widget(view::Target::control, control);
  return w && !w->isHidden();
}

void QtWindowPort::set_focus(std::string_view control) {
  if (QWidget* w = widget(view::Target::control, control)) w->setFocus(Qt::OtherFocusReason);
}

void QtWindowPort::move(std::string_view control, int left, int top) {
  // Only holders can be moved; any other control name is not looked up under this target.
  if (QWidget* w = widget(view::Target::holder, control)) w->move(left, top);
}

void QtWindowPort::set_holder_colours(std::string_view control, uint32_t line, uint32_t fill) {
  if (auto* h = qobject_cast<HolderWidget*>(widget(view::Target::holder, control)))
    h->set_colours(line, fill);
}

void QtWindowPort::set_current_page(std::string_view control, int page) {
  auto* s = qobject_cast<QStackedWidget*>(widget(view::Target::pages, control));
  // An out-of-range page is ignored and the current page stays.
  if (s && page >= 0 && page < s->count()) s->setCurrentIndex(page);
}

int QtWindowPort::current_page(std::string_view control) {
  auto* s = qobject_cast<QStackedWidget*>(widget(view::Target::pages, control));
  return s ? s->currentIndex() : -1;
}

void QtWindowPort::set_current_index(std::string_view control, int index) {
  auto* c = qobject_cast<QComboBox*>(widget(view::Target::combo, control));
  // Unlike pages, an out-of-range index is not ignored: it becomes -1, which leaves the combo box
  // with no current item.
  if (c) c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int QtWindowPort::current_index(std::string_view control) {
  auto* c = qobject_cast<QComboBox*>(widget(view::Target::combo, control));
  return c ? c->currentIndex() : -1;
}

void QtWindowPort::clear_rows(std::string_view list) {
  if (auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list))) t->clear();
}

void QtWindowPort::append_row(std::string_view list, const std::vector<std::string>& cells) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t) return;
  // addTopLevelItem below gives the tree ownership of the item.
  auto* item = new QTreeWidgetItem();
  // A dragged row goes between rows, never onto one.
  item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  // Cells beyond the column count are dropped, and missing cells leave their columns blank: with 3
  // columns, 5 cells set columns 0 to 2.
  for (size_t i = 0; i < cells.size() && static_cast<int>(i) < t->columnCount(); ++i)
    item->setText(static_cast<int>(i), from_host(cells[i]));
  t->addTopLevelItem(item);
}

void QtWindowPort::set_row_warning(std::string_view list, int row, std::string_view text) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t || row < 0 || row >= t->topLevelItemCount()) return;
  QTreeWidgetItem* item = t->topLevelItem(row);
  const QString tip = from_host(text);
  const uint32_t warning = window_.colours_of(*view::find_control(list)).warning_text;
  // An empty text clears the colour, tooltip and description on every column, so the same call
  // both sets and removes a warning.
  for (int c = 0; c < t->columnCount(); ++c) {
    // The item's own brush: a cleared one falls back to the list's palette.
    item->setForeground(c, text.empty() ? QBrush() : QBrush(rgb(warning)));
    item->setToolTip(c, tip);
    // Not by colour alone: a screen reader reads the note with the row.
    item->setData(c, Qt::AccessibleDescriptionRole, tip);
  }
}

void QtWindowPort::set_cell(std::string_view list, int row, int column, std::string_view text) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  // Both coordinates are checked; a cell outside the table is left alone.
  if (!t || row < 0 || row >= t->topLevelItemCount() || column < 0 || column >= t->columnCount())
    return;
  t->topLevelItem(row)->setText(column, from_host(text));
}

int QtWindowPort::row_count(std::string_view list) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  return t ? t->topLevelItemCount() : 0;
}

std::string QtWindowPort::cell(std::string_view list, int row, int column) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t || row < 0 || row >= t->topLevelItemCount()) return {};
  std::string gbk;
  // Cells are stored as UTF-8 and handed back in the host's GBK.
  platform::utf8_to_gbk(to_std(t->topLevelItem(row)->text(column)), &gbk);
  return gbk;
}

int QtWindowPort::selected_row(std::string_view list) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t) return -1;
  // The current row wins while it is selected. Otherwise the lowest selected row is used: with
  // rows 2 and 5 selected and the current row on 3, the result is 2. With nothing selected it is
  // -1.
  const QModelIndex current = t->currentIndex();
  if (current.isValid() && t->selectionModel()->isRowSelected(current.row(), current.parent()))
    return current.row();
  const std::vector<int> rows = selected_rows(list);
  return rows.empty() ? -1 : rows.front();
}

void QtWindowPort::select_row(std::string_view list, int row) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t || row < 0 || row >= t->topLevelItemCount()) return;
  // Selected and focused, without scrolling.
  QModelIndex index = t->model()->index(row, 0);
  t->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> QtWindowPort::selected_rows(std::string_view list) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  std::vector<int> rows;
  if (!t) return rows;
  for (const QModelIndex& index : t->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Sorted, so callers get ascending rows whatever order the selection model reports them in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void QtWindowPort::select_rows(std::string_view list, const std::vector<int>& rows) {
  auto* t = qobject_cast<QTreeWidget*>(widget(view::Target::list, list));
  if (!t) return;
  QItemSelection selection;
  int first = -1;
  // Out-of-range rows are skipped, and the first valid one becomes the current row: {7, -1, 3} on
  // a 5-row list selects only row 3.
  for (int row : rows) {
    if (row < 0 || row >= t->topLevelItemCount()) continue;
    if (first == -1) first = row;
    const QModelIndex index = t->model()->index(row, 0);
    selection.select(index, index);
  }
  QItemSelectionModel* model = t->selectionModel();
  // The old selection is cleared even when no row is valid, so an empty or all-invalid list
  // deselects everything.
  model->clearSelection();
  if (first == -1) return;
  // NoUpdate moves the current row without touching the selection; the select call below then adds
  // every chosen row.
  model->setCurrentIndex(t->model()->index(first, 0), QItemSelectionModel::NoUpdate);
  model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void QtWindowPort::set_menu_enabled(std::string_view name, bool enabled) {
  if (!known(view::Target::menu_or_item, name)) return;
  // Menus are tried before items. A menu's own action is what its parent menu or the menu bar
  // shows, so both are set.
  if (QMenu* m = window_.menu(qname(name))) {
    m->setEnabled(enabled);
    m->menuAction()->setEnabled(enabled);
  } else if (QAction* a = window_.action(qname(name))) {
    a->setEnabled(enabled);
  }
}

bool QtWindowPort::menu_enabled(std::string_view name) {
  if (!known(view::Target::menu_or_item, name)) return false;
  if (QMenu* m = window_.menu(qname(name))) return m->menuAction()->isEnabled();
  if (QAction* a = window_.action(qname(name))) return a->isEnabled();
  return false;
}

void QtWindowPort::set_menu_item_visible(std::string_view item, bool visible) {
  if (QAction* a = action(item)) a->setVisible(visible);
}

bool QtWindowPort::menu_item_visible(std::string_view item) {
  QAction* a = action(item);
  return a && a->isVisible();
}

void QtWindowPort::set_menu_item_checked(std::string_view item, bool checked) {
  if (QAction* a = action(item)) {
    // Made checkable first, since Qt ignores setChecked on an action that is not checkable.
    a->setCheckable(true);
    a->setChecked(checked);
  }
}

bool QtWindowPort::menu_item_checked(std::string_view item) {
  QAction* a = action(item);
  return a && a->isChecked();
}

void QtWindowPort::set_menu_item_text(std::string_view item, std::string_view utf8) {
  QAction* a = action(item);
  if (!a) return;
  const view::MenuItem* entry = view::find_menu_item(item);
  // An empty text restores the layout's caption for the item, when the layout has one.
  const std::string_view caption = utf8.empty() && entry ? entry->caption : utf8;
  // A tool's name may hold '&', which would mark the next letter as the item's key.
  a->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()))
                 .replace(QLatin1Char('&'), QLatin1String("&&")));
}

std::string QtWindowPort::menu_item_text(std::string_view item) {
  QAction* a = action(item);
  // Undoes the doubling done by set_menu_item_text, so "A&B" reads back as set. The result is
  // UTF-8.
  return a ? a->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString()
           : std::string();
}

void QtWindowPort::set_window_title(std::string_view text) {
  window_.setWindowTitle(from_host(text));
}

std::string QtWindowPort::window_title() {
  std::string gbk;
  // An empty string when the title cannot be converted to GBK.
  return platform::utf8_to_gbk(window_.windowTitle().toStdString(), &gbk) ? gbk : std::string();
}

void QtWindowPort::popup_menu(std::string_view name) {
  // Blocks until the menu closes, opening at the mouse pointer.
  if (QMenu* m = menu(name)) m->exec(QCursor::pos());
}

void QtWindowPort::set_timer_interval(std::string_view timer, int ms) {
  QTimer* t = this->timer(timer);
  if (!t) return;
  // A zero or negative interval stops the timer. A positive one restarts it, even if it is already
  // running.
  t->setInterval(ms > 0 ? ms : 0);
  if (ms > 0)
    t->start();
  else
    t->stop();
}

int QtWindowPort::timer_interval(std::string_view timer) {
  QTimer* t = this->timer(timer);
  // A stopped timer reports 0, whatever interval it still holds.
  return t && t->isActive() ? t->interval() : 0;
}

int QtWindowPort::add_slot(std::string_view box, int left, int top) {
  auto* b = qobject_cast<AnimationBox*>(widget(view::Target::icon_slots, box));
  // Returns -1 when the control is not an animation box.
  return b ? b->add_slot(left, top) : -1;
}

void QtWindowPort::set_slot_picture(std::string_view box, int slot, std::string_view bytes,
                                    bool animate) {
  if (auto* b = qobject_cast<AnimationBox*>(widget(view::Target::icon_slots, box)))
    b->set_picture(slot, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), animate);
}

view::MessageAnswer QtWindowPort::show_message(const view::Message& message) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (message.icon) {
    case view::MessageIcon::none:
      icon = QMessageBox::NoIcon;
      break;
    case view::MessageIcon::warning:
      icon = QMessageBox::Warning;
      break;
    case view::MessageIcon::error:
      icon = QMessageBox::Critical;
      break;
    case view::MessageIcon::question:
      icon = QMessageBox::Question;
      break;
  }
  // Any button set other than yes/no or save/discard/cancel gets a single OK.
  const bool yes_no = message.buttons == view::MessageButtons::yes_no;
  const bool save = message.buttons == view::MessageButtons::save_discard_cancel;
  // No owner window; modal to the whole application.
  QMessageBox box(icon, from_host(message.caption), to_widget_lines(from_host(message.text)),
                  yes_no ? (QMessageBox::Yes | QMessageBox::No)
                  : save ? (QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)
                         : QMessageBox::Ok);
  box.setObjectName(QStringLiteral("消息框"));
  box.setWindowModality(Qt::ApplicationModal);
  use_chinese_buttons(box);
  // Yes is the default unless the message prefers No.
  if (yes_no)
    box.setDefaultButton(message.preferred == view::MessageAnswer::no ? QMessageBox::No
                                                                      : QMessageBox::Yes);
  if (save) {
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  // The keyboard goes back where it was once the box has closed.
  const QPointer<QWidget> had_keyboard = QApplication::focusWidget();
  // The begin_modal and end_modal calls bracket exec, which runs a nested event loop until the box
  // closes.
  window_.begin_modal();
  int answer = box.exec();
  window_.end_modal();
  window_.activateWindow();
  if (had_keyboard) had_keyboard->setFocus(Qt::ActiveWindowFocusReason);
  // Anything other than Save or Discard, including Escape or closing the box, counts as cancel.
  if (save)
    return answer == QMessageBox::Save      ? view::MessageAnswer::save
           : answer == QMessageBox::Discard ? view::MessageAnswer::discard
                                            : view::MessageAnswer::cancel;
  // In a yes/no box, any answer other than Yes counts as no.
  if (!yes_no) return view::MessageAnswer::ok;
  return answer == QMessageBox::Yes ? view::MessageAnswer::yes : view::MessageAnswer::no;
}

// Each choice becomes "label (patterns)", and the choices are joined with ";;". A described choice
// "图片" with *.png and *.gif gives "图片 (*.png *.gif)"; a rule-named every-file choice already ends
// in "(*)" and is kept as it is. An empty list gives an empty filter.
QString qt_filter(const std::vector<view::FileType>& types) {
  QStringList out;
  for (const view::FileType& type : types) {
    // Qt takes the patterns from the label's trailing parentheses, blank-separated; it spells
    // every file *.
    const QString patterns = qname(view::joined_patterns(type, " ", "*"));
    QString label = qname(view::file_type_label(type, " ", "*"));
    if (!label.endsWith(QStringLiteral("(") + patterns + QStringLiteral(")")))
      label += (label.isEmpty() ? QStringLiteral("(") : QStringLiteral(" (")) + patterns +
               QStringLiteral(")");
    out << label;
  }
  return out.join(QStringLiteral(";;"));
}

QString qt_filter(const QString& host_filter) {
  // The QString is already Unicode, so it is passed as UTF-8 and not as GBK.
  return qt_filter(view::file_types(to_std(host_filter)));
}

std::optional<std::string> QtWindowPort::choose_open_file(std::string_view dialog) {
  // No chooser is shown for a dialog name that is unknown or absent.
  if (!this->dialog(dialog)) return std::nullopt;
  // The desktop's own dialog where its platform offers one, else Qt's.
  const std::string folder = dialog_folder(dialog);
  QFileDialog chooser(&window_, file_dialog_title(), qname(folder),
                      qt_filter(view::file_types(platform::gbk_to_utf8(dialog_filter(dialog)))));
  chooser.setObjectName(QStringLiteral("文件对话框"));
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(QFileDialog::ExistingFile);
  use_chinese_labels(chooser);
  fit_columns(chooser);
  window_.begin_modal();
  const int result = chooser.exec();
  window_.end_modal();
  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = chooser.selectedFiles();
  // A cancelled dialog or an empty selection gives nullopt; otherwise the first chosen path is
  // returned as UTF-8.
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return to_std(chosen.front());
}

std::optional<int> QtWindowPort::choose_in_list(const view::ListChoice& choice) {
  // This follows the same sequence as show_message: the modal bracket, then reactivating the
  // window and returning focus to a widget that still exists.
  const QPointer<QWidget> had_keyboard = QApplication::focusWidget();
  window_.begin_modal();
  const std::optional<int> chosen = run_list_choice(&window_, choice);
  window_.end_modal();
  window_.activateWindow();
  if (had_keyboard) had_keyboard->setFocus(Qt::ActiveWindowFocusReason);
  return chosen;
}

int QtWindowPort::text_width(std::string_view text) {
  return measure_text_width(text);
}

void QtWindowPort::close_window() {
  // The close is queued, so it runs on a later pass of the event loop rather than inside the
  // caller, which may itself be one of the window's handlers.
  QMetaObject::invokeMethod(&window_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace ui
