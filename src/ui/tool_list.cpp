#include "ui/tool_list.h"

#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>

#include "view/row_drop.h"

namespace ui {

ToolList::ToolList(QWidget* parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // Not InternalMove: that takes the dragged row out of the view once dropped, and refuses
  // what it does not know rather than letting the window take dropped files. A row is dragged
  // as a copy, and the drop itself puts nothing in (dropEvent).
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setDragDropOverwriteMode(false);
}

void ToolList::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  const QModelIndex current = currentIndex();
  if (current.isValid() && !selectionModel()->hasSelection())
    selectionModel()->select(current,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ToolList::drop_row(int from, const QPoint& pos) const {
  const int count = topLevelItemCount();
  const QModelIndex index = indexAt(pos);
  int before = count;
  if (index.isValid()) {
    const QRect rect = visualRect(index);
    before = index.row() + (pos.y() >= rect.center().y() ? 1 : 0);
  }
  return view::row_after_drop(from, before);
}

void ToolList::dropEvent(QDropEvent* event) {
  // Files are the window's to take; only rows of this list move.
  const QMimeData* data = event->mimeData();
  if ((event->source() && event->source() != this) || !data || data->hasUrls() ||
      !data->hasFormat(mimeTypes().value(0))) {
    event->ignore();
    return;
  }
  const int from = currentIndex().isValid() ? currentIndex().row() : -1;
  const int to = drop_row(from, event->position().toPoint());
  event->setDropAction(Qt::CopyAction);
  event->accept();
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  viewport()->update();
  // Reported once the drag has ended: the list is filled again then.
  if (from >= 0 && from != to && dragged_)
    QMetaObject::invokeMethod(
        this, [this, from, to] { dragged_(from, to); }, Qt::QueuedConnection);
}

}  // namespace ui
