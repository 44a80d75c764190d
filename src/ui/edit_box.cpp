// Edit boxes: Qt's one-line box, or its text box for a box of several lines (the preview, never
// typed in: Tab leaves it). The border, in the layout's line colour or the focus colour while
// the box has the keyboard, is the window's style sheet (MainWindow::colour_control).
#include <QLineEdit>
#include <QTextEdit>

#include "ui/widgets.h"

namespace ui {

QWidget* make_edit_box(const view::Control& c, QWidget* parent, Report report) {
  if (c.multi_line) {
    auto* e = new QTextEdit(parent);
    e->setAcceptRichText(false);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = e->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    e->document()->setDefaultTextOption(option);
    e->setReadOnly(c.read_only);
    e->setTabChangesFocus(true);
    return e;
  }
  auto* e = new QLineEdit(parent);
  e->setReadOnly(c.read_only);
  if (c.reports(view::Event::text_changed))
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [report = std::move(report)] { report(view::Event::text_changed, 0); });
  return e;
}

}  // namespace ui
