// The tool list: a report view with the layout's columns whose rows can be dragged to a new
// place. It never moves a row itself: the drop is reported, and the list is filled again from
// the table once the tools have moved there.
#pragma once

#include <QTreeWidget>
#include <functional>

namespace ui {

class ToolList : public QTreeWidget {
 public:
  explicit ToolList(QWidget* parent = nullptr);

  // Called once a drag of the selected rows ends on the list, with the row the insertion line
  // stood before (the row count for after the last).
  using Dragged = std::function<void(int line)>;
  void set_dragged(Dragged dragged) { dragged_ = std::move(dragged); }
  // Called for a double-click anywhere in the rows' area, on a row or not.
  using DoubleClicked = std::function<void()>;
  void set_double_clicked(DoubleClicked double_clicked) {
    double_clicked_ = std::move(double_clicked);
  }

  // The row the insertion line stands before for a drop at `pos` of the viewport, as the drop
  // indicator shows it: above a row's middle that row, below it the next, below the rows the
  // row count.
  int drop_line(const QPoint& pos) const;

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
