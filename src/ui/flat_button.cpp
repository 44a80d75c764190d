/*
 * Paints a flat push button itself in one of three colour pairs chosen by mouse and focus, with a
 * line in the focus colour inside it while it has the keyboard; enterEvent and leaveEvent keep the
 * hover flag that the choice reads.
 */
#include "ui/flat_button.h"

#include <QEnterEvent>
#include <QPainter>

#include "ui/widgets.h"
#include "view/layout.h"

namespace ui {

FlatButton::FlatButton(Colours normal, Colours hover, Colours focus, QWidget* parent)
    : QPushButton(parent),
      normal_(normal),
      hover_(hover),
      focus_(focus),
      focus_line_(view::layout_data::kFocusLine) {
  setFlat(true);
  setAttribute(Qt::WA_Hover);
}

void FlatButton::set_colours(Colours normal, Colours hover, Colours focus, uint32_t focus_line) {
  normal_ = normal;
  hover_ = hover;
  focus_ = focus;
  focus_line_ = focus_line;
  update();
}

FlatButton::Colours FlatButton::current_colours() const {
  // Hover wins over focus, but only while enabled, so a disabled button under the mouse shows its
  // focus or normal colours.
  if (under_mouse_ && isEnabled()) return hover_;
  if (hasFocus()) return focus_;
  return normal_;
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Colours c = current_colours();
  p.fillRect(rect(), rgb(c.background));
  QColor text = rgb(c.text);
  // A disabled button keeps its colour pair and only dims the text.
  if (!isEnabled()) text = text.darker(140);
  // The keyboard's place shows as a line inside the button.
  if (hasFocus()) {
    p.setPen(rgb(focus_line_));
    // Inset by one pixel: on an 80×24 button the line goes around (1, 1) sized 77×21.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
  }
  p.setPen(text);
  p.setFont(font());
  // The stored captions break lines with CR LF.
  QString caption = this->text();
  caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  p.drawText(rect(), Qt::AlignCenter, caption);
}

void FlatButton::enterEvent(QEnterEvent* event) {
  under_mouse_ = true;
  update();
  QPushButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
  under_mouse_ = false;
  update();
  QPushButton::leaveEvent(event);
}

QWidget* make_flat_button(const view::Control& c, QWidget* parent, Report report) {
  auto* b = new FlatButton({c.normal.text, c.normal.background}, {c.hover.text, c.hover.background},
                           {c.focus.text, c.focus.background}, parent);
  b->setText(qs(c.caption));
  // clicked is connected only when the control reports it.
  if (c.reports(view::Event::clicked))
    QObject::connect(b, &QPushButton::clicked, b,
                     [report = std::move(report)] { report(view::Event::clicked, 0); });
  return b;
}

}  // namespace ui
