// The icon slots of an animation box: pictures at fixed places that report left double-clicks
// and right presses by slot, and play a chosen GIF for good.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class SlotPlayer;

// One icon slot: a picture a screen reader reads by its size and whether it holds an icon.
class IconSlot : public QLabel {
  Q_OBJECT
 public:
  explicit IconSlot(QWidget* parent) : QLabel(parent) {}
};

// A picture area hosting movable picture objects (the icon slots); reports double-clicks
// and right-button presses on an object. From the keyboard the box is one stop: Left and
// Right choose a slot, the slots' keys (view::slot_event_for_key) act on it.
class AnimationBox : public QWidget {
  Q_OBJECT
 public:
  explicit AnimationBox(QWidget* parent = nullptr);
  ~AnimationBox() override;
  int add_slot(int left, int top);
  int slot_count() const { return static_cast<int>(slots_.size()); }
  // Bytes of a picture file; empty clears the slot. What it shows is imaging::slot_picture's
  // (`animate` plays a GIF's frames).
  void set_picture(int slot, const QByteArray& bytes, bool animate);
  QLabel* slot_label(int slot) const;
  bool playing(int slot) const;
  // The frame a slot shows, -1 while it shows empty.
  int shown_frame(int slot) const;
  int frame_count(int slot) const;
  int keyboard_slot() const { return keyboard_slot_; }
  void set_focus_line(uint32_t colour);

 signals:
  void slot_double_clicked(int slot);
  void slot_right_pressed(int slot);
  void slot_cleared(int slot);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Slot {
    QLabel* label = nullptr;
    std::unique_ptr<SlotPlayer> player;
    bool given = false;
  };
  void show_state(int slot);

  std::vector<Slot> slots_;
  int keyboard_slot_ = 0;
  uint32_t focus_line_;
};

}  // namespace ui
