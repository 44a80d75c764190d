/*
 * Runs a list choice as a modal dialog and returns the chosen row's index, or nullopt when it is
 * cancelled or closed without one. Rows come from the fixed choice.rows, or from choice.search. In
 * the search case, choice.search is called again with the find field's text, converted to GBK, at
 * each change. The accept button is enabled only while a row is current. The button, a double
 * click or Enter on a row end the dialog, and the result is read from the list after exec returns,
 * while the dialog still lives on the stack.
 */
#include "ui/list_choice_box.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gbk.h"
#include "ui/window_port.h"

namespace ui {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The find field hands the keys that walk a list to the list, so the keyboard never has to
// leave the field to pick a row.
class WalkKeysToList : public QObject {
 public:
  WalkKeysToList(QTreeWidget* list, QObject* parent) : QObject(parent), list_(list) {}

 protected:
  // Each walking key is sent to the list, with the focus moved there for the delivery and then
  // given back to the field. The event is consumed so the field never sees it, and other keys pass
  // through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          list_->setFocus();
          QCoreApplication::sendEvent(list_, event);
          static_cast<QWidget*>(watched)->setFocus();
          return true;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeWidget* list_;
};

// Replaces all rows in one batch and makes the first current, so Enter right after filling picks
// it; with no rows nothing is current.
void fill(QTreeWidget* list, const Rows& rows) {
  list->clear();
  QList<QTreeWidgetItem*> items;
  for (const std::vector<std::string>& row : rows) {
    QStringList cells;
    for (const std::string& cell : row) cells << from_host(cell);
    items << new QTreeWidgetItem(cells);
  }
  list->addTopLevelItems(items);
  if (!items.isEmpty()) list->setCurrentItem(items.front());
}

}  // namespace

std::optional<int> run_list_choice(QWidget* owner, const view::ListChoice& choice) {
  QDialog box(owner);
  box.setObjectName(QStringLiteral("列表框"));
  box.setWindowTitle(from_host(choice.caption));
  box.setWindowModality(Qt::ApplicationModal);
  box.resize(720, 420);
  auto* layout = new QVBoxLayout(&box);

  auto* prompt = new QLabel(from_host(choice.prompt), &box);
  prompt->setObjectName(QStringLiteral("列表框_提示"));
  prompt->setWordWrap(true);
  layout->addWidget(prompt);

  QLineEdit* field = nullptr;
  if (choice.search) {
    field = new QLineEdit(&box);
    field->setObjectName(QStringLiteral("列表框_查找"));
    field->setAccessibleName(from_host(choice.caption));
    field->setAccessibleDescription(prompt->text());
    prompt->setBuddy(field);
    layout->addWidget(field);
  }

  auto* list = new QTreeWidget(&box);
  list->setObjectName(QStringLiteral("列表框_列表"));
  list->setAccessibleName(from_host(choice.caption));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);  // thousands of rows fill at once
  list->setAllColumnsShowFocus(true);
  QStringList headers;
  for (const std::string& column : choice.columns) headers << from_host(column);
  list->setHeaderLabels(headers);
  list->header()->setStretchLastSection(true);
  // Every column but the last gets a starting width and the last stretches; with three headers,
  // column 0 gets 90 and column 1 gets 160.
  for (int i = 0; i + 1 < headers.size(); ++i) list->setColumnWidth(i, i == 0 ? 90 : 160);
  layout->addWidget(list, 1);

  auto* buttons = new QDialogButtonBox(&box);
  QPushButton* accept = buttons->addButton(from_host(choice.accept), QDialogButtonBox::AcceptRole);
  accept->setObjectName(QStringLiteral("列表框_确定"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("列表框_取消"));
  accept->setDefault(true);
  layout->addWidget(buttons);

  // Only a row can be chosen: the button waits for one.
  auto show_rows = [&](const Rows& rows) {
    fill(list, rows);
    accept->setEnabled(list->currentItem() != nullptr);
  };
  QObject::connect(list, &QTreeWidget::currentItemChanged,
                   [&] { accept->setEnabled(list->currentItem() != nullptr); });
  QObject::connect(list, &QTreeWidget::itemActivated, &box, &QDialog::accept);
  // Checked again so an accept never ends the dialog without a current row.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, [&] {
    if (list->currentItem()) box.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  if (field) {
    field->installEventFilter(new WalkKeysToList(list, field));
    QObject::connect(field, &QLineEdit::textChanged, &box, [&](const QString& text) {
      std::string gbk;
      // A character GBK lacks is in no tool.
      show_rows(platform::utf8_to_gbk(text.toStdString(), &gbk) ? choice.search(gbk) : Rows{});
    });
    // The empty search fills the list before anything is typed.
    show_rows(choice.search(""));
    field->setFocus();
  } else {
    // Rows that stay as they are: each column as wide as what it holds.
    show_rows(choice.rows);
    for (int i = 0; i + 1 < headers.size(); ++i) list->resizeColumnToContents(i);
    list->setFocus();
  }

  // The index is the row's position, which matches the order of the rows handed in because fill
  // keeps it.
  if (box.exec() != QDialog::Accepted || !list->currentItem()) return std::nullopt;
  return list->indexOfTopLevelItem(list->currentItem());
}

}  // namespace ui
