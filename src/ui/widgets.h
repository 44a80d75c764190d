// The few widget kinds of the layout that Qt has no ready equivalent for.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class SlotPlayer;

QColor rgb(uint32_t colour);

// A plain rectangle with a one-pixel line and a fill that only groups its children.
class HolderWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HolderWidget(QWidget* parent = nullptr);
  void set_colours(uint32_t line, uint32_t fill);
  // In high contrast the system's line and fill stand for whatever colours were set.
  void set_system_colours(std::optional<std::pair<uint32_t, uint32_t>> line_and_fill);
  uint32_t line_colour() const { return system_ ? system_->first : line_; }
  uint32_t fill_colour() const { return system_ ? system_->second : fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t line_ = 0, fill_ = 0;
  std::optional<std::pair<uint32_t, uint32_t>> system_;
};

// Flat push button: no border line, one colour pair each when normal, under the mouse and
// focused, and a line in the layout's focus colour inside its edge while it has the keyboard.
class FlatButton : public QPushButton {
  Q_OBJECT
 public:
  struct Colours {
    uint32_t text, background;
  };
  FlatButton(Colours normal, Colours hover, Colours focus, QWidget* parent = nullptr);
  void set_colours(Colours normal, Colours hover, Colours focus, uint32_t focus_line);
  Colours current_colours() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Colours normal_, hover_, focus_;
  uint32_t focus_line_;
  bool under_mouse_ = false;
};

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
