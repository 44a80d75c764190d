// Flat push buttons: no border line, one colour pair each when normal, under the mouse and
// focused, and a line in the layout's focus colour inside the edge while the button has the
// keyboard; captions break lines with CR LF.
#pragma once

#include <QPushButton>
#include <cstdint>

namespace ui {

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

}  // namespace ui
