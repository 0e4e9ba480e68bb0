#include "platform/qt/listviewwidget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>

ListViewWidget::ListViewWidget(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Dragging moves addresses by its own rules; the view must not scroll or select on its own then.
    setAutoScroll(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

int ListViewWidget::keyCode(int qtKey)
{
    if (qtKey == Qt::Key_Delete)
        return 46;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    return 0;
}

void ListViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        Q_EMIT pasteAsked();
        return;
    }
    Q_EMIT keyDown(keyCode(event->key()), event->modifiers());
    // The key is not consumed: the arrows, Page Up and Down, Home and End still move the selection,
    // and the item they select comes into view (the view does not scroll by itself; see above).
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    if (currentItem() && currentItem() != before)
        scrollToItem(currentItem());
}

void ListViewWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    Q_EMIT mouseDown(event->button(), event->modifiers(), point);
    if (QTreeWidgetItem* item = itemAt(point)) {
        setCurrentItem(item);
        Q_EMIT itemClicked(item);
    }
}

void ListViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    // With a button held the view would select under the pointer; the drag handlers decide instead.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
    Q_EMIT mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    Q_EMIT mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // As in a native list, only the left button double-clicks.
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}

void ListViewWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    paste->setShortcut(QKeySequence::Paste);
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    paste->setEnabled(clipboard && (clipboard->hasText() || clipboard->hasUrls()));
    if (menu.exec(event->globalPos()) == paste)
        Q_EMIT pasteAsked();
}

namespace {

bool isAddressDrag(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasText());
}

} // namespace

void ListViewWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (isAddressDrag(event->mimeData()))
        event->acceptProposedAction();
}

void ListViewWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (isAddressDrag(event->mimeData()))
        event->acceptProposedAction();
}

void ListViewWidget::dropEvent(QDropEvent* event)
{
    if (!isAddressDrag(event->mimeData()))
        return;
    event->acceptProposedAction();
    // The view hands on its viewport's events: the point is the viewport's.
    const QModelIndex at = indexAt(event->position().toPoint());
    Q_EMIT dropped(event->mimeData(), at.isValid() ? at.row() + 1 : topLevelItemCount() + 1);
}
