/*
 * Wraps a tree widget's top-level items as a flat list addressed by positions counted from 1,
 * mapping position p to the widget's row p - 1. Each item made by newItem() carries an id in
 * IdRole that stays with it through inserts and removals, so callers can keep a handle that
 * outlives position changes and turn it back into a position with indexOf().
 */
#include "platform/qt/qtlistview.h"

#include "platform/qt/listviewwidget.h"

namespace {
// The item data role, on column 0, that holds the item's id.
constexpr int IdRole = Qt::UserRole + 1;
}

int QtListView::count() const
{
    return m_widget->topLevelItemCount();
}

QString QtListView::text(int position) const
{
    return item(position)->text(0);
}

void QtListView::setText(int position, const QString& text)
{
    item(position)->setText(0, text);
}

void QtListView::add(const QString& text)
{
    m_widget->addTopLevelItem(newItem(text));
}

void QtListView::insert(int position, const QString& text)
{
    requireListPosition(position, 1, count() + 1);
    // Position count() + 1 is allowed here, and it appends after the last item.
    m_widget->insertTopLevelItem(position - 1, newItem(text));
}

void QtListView::remove(int position)
{
    // Deleting a QTreeWidgetItem also takes it out of its tree, so this is the whole removal.
    delete item(position);
}

void QtListView::clear()
{
    m_widget->clear();
}

int QtListView::selectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = m_widget->selectedItems();
    // Asking for the selected position with nothing selected is an error, whereas selectedItem()
    // answers NoListItem in that case.
    if (selected.isEmpty())
        throw Failure(Failure::ObjectMissing, QStringLiteral("No item is selected"));
    return m_widget->indexOfTopLevelItem(selected.first()) + 1;
}

ListItemId QtListView::selectedItem() const
{
    const QList<QTreeWidgetItem*> selected = m_widget->selectedItems();
    return selected.isEmpty() ? NoListItem : idOf(selected.first());
}

void QtListView::select(int position)
{
    QTreeWidgetItem* chosen = item(position);
    // The item is made current first and then marked selected, so that keyboard focus and
    // selection land on the same row.
    m_widget->setCurrentItem(chosen);
    chosen->setSelected(true);
}

void QtListView::ensureVisible(int position)
{
    m_widget->scrollToItem(item(position));
}

ListItemId QtListView::itemAt(int position) const
{
    return idOf(item(position));
}

// This is a linear search over all rows. It returns a position from 1 to count(), or 0 when the id
// is NoListItem or no row holds it, for example after that item was removed.
int QtListView::indexOf(ListItemId id) const
{
    if (id == NoListItem)
        return 0;
    for (int i = 0, n = count(); i < n; ++i) {
        if (idOf(m_widget->topLevelItem(i)) == id)
            return i + 1;
    }
    return 0;
}

ListItemId QtListView::hitTest(QPoint point) const
{
    // The view finds rows scrolled out of sight too; only what is seen can be under the pointer.
    if (!m_widget->viewport()->rect().contains(point))
        return NoListItem;
    // itemAt() takes the point in viewport coordinates, the same ones the bounds check above uses.
    const QTreeWidgetItem* hit = m_widget->itemAt(point);
    return hit ? idOf(hit) : NoListItem;
}

void QtListView::setFocus()
{
    m_widget->setFocus(Qt::OtherFocusReason);
}

ListItemId QtListView::idOf(const QTreeWidgetItem* item)
{
    return item->data(0, IdRole).toULongLong();
}

QTreeWidgetItem* QtListView::item(int position) const
{
    // Only positions 1 to count() are accepted, so an empty list has no valid position.
    requireListPosition(position, 1, count());
    return m_widget->topLevelItem(position - 1);
}

QTreeWidgetItem* QtListView::newItem(const QString& text)
{
    auto* created = new QTreeWidgetItem(QStringList{text});
    // The counter is incremented before use, so the first item gets NoListItem + 1 and later items
    // get ever larger ids.
    created->setData(0, IdRole, QVariant::fromValue(++m_lastId));
    return created;
}
