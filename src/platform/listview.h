#pragma once

#include "platform/listitems.h"

#include <QPoint>
#include <QtGlobal>

// Identifies one item for as long as it stays in the list; an item's id is never reused.
using ListItemId = quint64;
constexpr ListItemId NoListItem = 0;

// A list view in report form that shows ListItems, with at most one selected item.
class ListView : public ListItems
{
public:
    // Position of the selected item; throws Failure (ObjectMissing) when no item is selected.
    virtual int selectedIndex() const = 0;
    virtual ListItemId selectedItem() const = 0;        // NoListItem when none is selected
    virtual void select(int position) = 0;              // 1 to count
    virtual void ensureVisible(int position) = 0;       // 1 to count
    virtual ListItemId itemAt(int position) const = 0;  // 1 to count
    virtual int indexOf(ListItemId item) const = 0;     // 0 when the item is no longer in the list
    virtual ListItemId hitTest(QPoint point) const = 0; // the item under a point of the list, NoListItem when none
    virtual void setFocus() = 0;
};
