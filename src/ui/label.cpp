// Labels: Qt's, a double-click reported where the layout asks.
#include <QLabel>
#include <QMouseEvent>

#include "ui/widgets.h"

namespace ui {

namespace {

class Label : public QLabel {
 public:
  Label(QWidget* parent, Report report) : QLabel(parent), report_(std::move(report)) {}

 protected:
  // Taken here, whichever button: the label does nothing else with it.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (!report_) {
      QLabel::mouseDoubleClickEvent(event);
      return;
    }
    event->accept();
    report_(view::Event::double_clicked, 0);
  }

 private:
  Report report_;
};

}  // namespace

QWidget* make_label(const view::Control& c, QWidget* parent, Report report) {
  auto* l =
      new Label(parent, c.reports(view::Event::double_clicked) ? std::move(report) : Report());
  QString caption = qs(c.caption);
  caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  l->setText(caption);
  l->setTextFormat(Qt::PlainText);
  l->setAutoFillBackground(true);
  l->setWordWrap(c.word_wrap);
  Qt::Alignment h = c.align == view::Align::centre ? Qt::AlignHCenter : Qt::AlignLeft;
  l->setAlignment(h | (c.word_wrap ? Qt::AlignTop : Qt::AlignVCenter));
  return l;
}

}  // namespace ui
