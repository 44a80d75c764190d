#include "ui/tool_list.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QMimeData>

#include "ui/widgets.h"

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

// Heard before the view itself takes the double-click.
bool ToolList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && double_clicked_) double_clicked_();
  return QTreeWidget::viewportEvent(event);
}

int ToolList::drop_line(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return topLevelItemCount();
  const QRect rect = visualRect(index);
  return index.row() + (pos.y() >= rect.center().y() ? 1 : 0);
}

void ToolList::dropEvent(QDropEvent* event) {
  // Files are the window's to take; only rows of this list move.
  const QMimeData* data = event->mimeData();
  if ((event->source() && event->source() != this) || !data || data->hasUrls() ||
      !data->hasFormat(mimeTypes().value(0))) {
    event->ignore();
    return;
  }
  const int line = drop_line(event->position().toPoint());
  event->setDropAction(Qt::CopyAction);
  event->accept();
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  viewport()->update();
  // Reported once the drag has ended: the list is filled again then. The shell tells whether
  // the rows move at all.
  if (dragged_ && selectionModel()->hasSelection())
    QMetaObject::invokeMethod(
        this, [this, line] { dragged_(line); }, Qt::QueuedConnection);
}

QWidget* make_tool_list(const view::Control& c, QWidget* parent, Report report) {
  auto* list = new ToolList(parent);
  QStringList headers;
  for (const view::Column& col : view::list_columns()) headers << qs(col.header);
  list->setColumnCount(headers.size());
  list->setHeaderLabels(headers);
  int i = 0;
  for (const view::Column& col : view::list_columns()) list->setColumnWidth(i++, col.width);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  // Several rows at once: Ctrl and Shift with a click or the arrows, Ctrl+A.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(false);
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(false);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  if (c.reports(view::Event::right_clicked))
    QObject::connect(list, &QWidget::customContextMenuRequested, list,
                     [report] { report(view::Event::right_clicked, 0); });
  if (c.reports(view::Event::double_clicked))
    list->set_double_clicked([report] { report(view::Event::double_clicked, 0); });
  // The dragged rows are the selected ones: a press on a selected row keeps the selection for
  // the drag, a press elsewhere selects its row.
  if (c.reports(view::Event::row_dragged))
    list->set_dragged([report](int line) { report(view::Event::row_dragged, line); });
  return list;
}

}  // namespace ui
