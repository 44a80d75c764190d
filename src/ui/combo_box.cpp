// The category combo box: Qt's, not editable, nothing chosen at first, its dropped list at least
// the layout's drop height; a row chosen is reported with its index.
#include <QAbstractItemView>
#include <QComboBox>

#include "ui/widgets.h"

namespace ui {

QWidget* make_combo_box(const view::Control& c, QWidget* parent, Report report) {
  auto* combo = new QComboBox(parent);
  for (const view::MenuItem& item : c.items) combo->addItem(qs(item.caption));
  combo->setEditable(false);
  combo->setCurrentIndex(-1);
  combo->view()->setMinimumHeight(c.drop_height);
  if (c.reports(view::Event::item_selected))
    QObject::connect(combo, &QComboBox::activated, combo, [report = std::move(report)](int index) {
      report(view::Event::item_selected, index);
    });
  return combo;
}

}  // namespace ui
