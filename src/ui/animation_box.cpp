/*
 * Lays IconSlot labels at fixed places in a focusable box, each with a SlotPlayer showing its
 * picture, and turns mouse and key input on the slots into the box's three signals by slot index.
 * Mouse input reaches the box through an event filter on every label; the keyboard moves
 * keyboard_slot_ and acts on it, and paintEvent outlines that slot while the box has focus.
 * make_animation_box connects each signal the layout control reports to the report callback.
 */
#include "ui/animation_box.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "imaging/imaging.h"
#include "ui/slot_player.h"
#include "ui/widgets.h"
#include "view/access.h"
#include "view/keys.h"
#include "view/layout.h"

namespace ui {

AnimationBox::AnimationBox(QWidget* parent)
    : QWidget(parent), focus_line_(view::layout_data::kFocusLine) {
  // StrongFocus lets Tab and clicks give the box the keyboard, which the arrow keys and slot keys
  // need.
  setFocusPolicy(Qt::StrongFocus);
}
AnimationBox::~AnimationBox() = default;

void AnimationBox::set_focus_line(uint32_t colour) {
  focus_line_ = colour;
  update();
}

int AnimationBox::add_slot(int left, int top) {
  Slot s;
  s.label = new IconSlot(this);
  // slot_count() and slots_.size() are read before the push, so the accessible name and the object
  // name's number both use the new slot's index.
  s.label->setAccessibleName(QString::fromStdString(view::slot_name(slot_count())));
  s.label->setObjectName(objectName() + QStringLiteral(".图标") + QString::number(slots_.size()));
  s.label->move(left, top);
  s.player = std::make_unique<SlotPlayer>(s.label);
  s.player->show({}, size());  // an empty slot still takes a double-click
  // The box filters the label's events, which is how eventFilter sees presses on it.
  s.label->installEventFilter(this);
  s.label->show();
  slots_.push_back(std::move(s));
  // The new slot holds nothing yet, so its description is the empty state.
  show_state(slot_count() - 1);
  return static_cast<int>(slots_.size()) - 1;
}

void AnimationBox::show_state(int slot) {
  const std::string_view state = view::slot_state(slots_[slot].given);
  slots_[slot].label->setAccessibleDescription(
      QString::fromUtf8(state.data(), static_cast<qsizetype>(state.size())));
}

QLabel* AnimationBox::slot_label(int slot) const {
  if (slot < 0 || slot >= slot_count()) return nullptr;
  return slots_[slot].label;
}

void AnimationBox::set_picture(int slot, const QByteArray& bytes, bool animate) {
  if (slot < 0 || slot >= slot_count()) return;
  Slot& s = slots_[slot];
  // Empty bytes mark the slot as not given, and the description is refreshed before the picture
  // changes.
  s.given = !bytes.isEmpty();
  show_state(slot);
  s.player->show(imaging::slot_picture(std::string_view(bytes.constData(), bytes.size()), animate),
                 size());
  update();
}

bool AnimationBox::playing(int slot) const {
  return slot >= 0 && slot < slot_count() && slots_[slot].player->playing();
}

int AnimationBox::shown_frame(int slot) const {
  return slot >= 0 && slot < slot_count() ? slots_[slot].player->frame() : -1;
}

int AnimationBox::frame_count(int slot) const {
  return slot >= 0 && slot < slot_count() ? slots_[slot].player->frame_count() : 0;
}

namespace {

// A key as view::slot_event_for_key names it.
std::string_view key_name(const QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "Enter";
    case Qt::Key_Space:
      return "Space";
    case Qt::Key_Delete:
      return "Delete";
    case Qt::Key_Menu:
      return "Menu";
    case Qt::Key_F10:
      return shift ? "Shift+F10" : "";
    default:
      return "";
  }
}

}  // namespace

// The slots' keys are theirs before they are the window's (Delete and Enter are menu keys).
bool AnimationBox::event(QEvent* event) {
  // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a window
  // shortcut bound to it.
  if (event->type() == QEvent::ShortcutOverride &&
      view::slot_event_for_key(key_name(static_cast<QKeyEvent*>(event)))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void AnimationBox::keyPressEvent(QKeyEvent* event) {
  if (slot_count() > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    // Wraps around: with 3 slots Left from 0 gives (0 + 2) % 3 = 2, and Right from 2 gives 3 % 3 =
    // 0.
    keyboard_slot_ =
        (keyboard_slot_ + (event->key() == Qt::Key_Left ? slot_count() - 1 : 1)) % slot_count();
    update();
    // A screen reader follows the keyboard from slot to slot.
    QAccessibleEvent focus(slots_[keyboard_slot_].label, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    return;
  }
  const std::optional<view::Event> what = view::slot_event_for_key(key_name(event));
  // Keys without a slot event, or any key when there are no slots, go to QWidget's own handling.
  if (!what || slot_count() == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (*what) {
    case view::Event::slot_double_clicked:
      emit slot_double_clicked(keyboard_slot_);
      break;
    case view::Event::slot_cleared:
      emit slot_cleared(keyboard_slot_);
      break;
    case view::Event::slot_right_pressed:
      emit slot_right_pressed(keyboard_slot_);
      break;
    default:
      break;
  }
}

// With the keyboard, the slot it acts on shows a line of the focus colour around it.
void AnimationBox::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Nothing is drawn without focus, or when keyboard_slot_ is past the slots, as when there are
  // none.
  if (!hasFocus() || keyboard_slot_ >= slot_count()) return;
  QPainter p(this);
  p.setPen(rgb(focus_line_));
  const QLabel* label = slots_[keyboard_slot_].label;
  // The rect starts one pixel left of and above the label: a label at (10, 20) sized 32×32 gives
  // (9, 19) sized 33×33.
  p.drawRect(QRect(label->pos(), QSize(label->width(), label->height())).adjusted(-1, -1, 0, 0));
}

bool AnimationBox::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < slot_count(); ++i) {
    if (slots_[i].label != watched) continue;
    const QEvent::Type type = event->type();
    // Events of a watched label other than presses and double-clicks fall through to QWidget.
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress) break;
    // A double-click comes in place of the second press, so a right one is a right press.
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    // A left single press is not taken and goes on to the label; a right press or right
    // double-click reports a right press.
    if (type == QEvent::MouseButtonDblClick && button == Qt::LeftButton) {
      emit slot_double_clicked(i);
      return true;
    }
    if (button == Qt::RightButton) {
      emit slot_right_pressed(i);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* make_animation_box(const view::Control& c, QWidget* parent, Report report) {
  auto* box = new AnimationBox(parent);
  box->setAutoFillBackground(true);
  const std::pair<view::Event, void (AnimationBox::*)(int)> bound[] = {
      {view::Event::slot_double_clicked, &AnimationBox::slot_double_clicked},
      {view::Event::slot_right_pressed, &AnimationBox::slot_right_pressed},
      {view::Event::slot_cleared, &AnimationBox::slot_cleared}};
  // Only the events the control reports are connected; each lambda keeps its own copy of report
  // and the event it reports.
  for (const auto& [event, signal] : bound)
    if (c.reports(event))
      QObject::connect(box, signal, box, [report, event](int slot) { report(event, slot); });
  return box;
}

}  // namespace ui
