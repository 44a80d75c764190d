// The tool list: a report view with the layout's columns whose rows can be dragged to a new
// place. It never moves a row itself: the drop is reported, and the list is filled again from
// the table once the tool has moved there.
#pragma once

#include <QTreeWidget>
#include <functional>

namespace ui {

class ToolList : public QTreeWidget {
 public:
  explicit ToolList(QWidget* parent = nullptr);

  // Called once a drag of row `from` ends on the list, with the row the tool is to take.
  using Dragged = std::function<void(int from, int to)>;
  void set_dragged(Dragged dragged) { dragged_ = std::move(dragged); }
  // Called for a double-click anywhere in the rows' area, on a row or not.
  using DoubleClicked = std::function<void()>;
  void set_double_clicked(DoubleClicked double_clicked) {
    double_clicked_ = std::move(double_clicked);
  }

  // The row a tool of row `from` takes when dropped at `pos` of the viewport, as the drop
  // indicator shows it: above a row's middle before it, below after it, below the rows last.
  int drop_row(int from, const QPoint& pos) const;

 protected:
  void dropEvent(QDropEvent* event) override;
  // The row the keyboard lands on is selected too: a focused row that is not selected would
  // make Enter say that nothing is (after a box, too).
  void focusInEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  Dragged dragged_;
  DoubleClicked double_clicked_;
};

}  // namespace ui
