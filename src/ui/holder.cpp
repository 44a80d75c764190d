/*
 * Paints holders and builds page containers. A holder paints its layout line and fill, or the
 * system pair while one is set. page_of grows a stacked widget with empty named pages until the
 * asked page exists.
 */
#include "ui/holder.h"

#include <QPainter>
#include <QStackedWidget>

#include "ui/widgets.h"

namespace ui {

HolderWidget::HolderWidget(QWidget* parent) : QWidget(parent) {}

void HolderWidget::set_colours(uint32_t line, uint32_t fill) {
  line_ = line;
  fill_ = fill;
  update();
}

void HolderWidget::set_system_colours(std::optional<std::pair<uint32_t, uint32_t>> line_and_fill) {
  system_ = line_and_fill;
  update();
}

void HolderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgb(fill_colour()));
  p.setPen(rgb(line_colour()));
  // Shrunk by one so the outline's right and bottom edges fall inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QWidget* make_holder(const view::Control& c, QWidget* parent) {
  auto* h = new HolderWidget(parent);
  h->set_colours(c.line, c.fill);
  return h;
}

QWidget* make_page_container(const view::Control&, QWidget* parent) {
  auto* stack = new QStackedWidget(parent);
  stack->setAutoFillBackground(true);
  return stack;
}

QWidget* page_of(QWidget* container, int page) {
  auto* stack = qobject_cast<QStackedWidget*>(container);
  if (!stack) return nullptr;
  // Asking for page 2 of an empty stack adds pages named .页0, .页1 and .页2.
  while (stack->count() <= page) {
    auto* made = new QWidget(stack);
    made->setObjectName(container->objectName() + QStringLiteral(".页") +
                        QString::number(stack->count()));
    stack->addWidget(made);
  }
  return stack->widget(page);
}

}  // namespace ui
