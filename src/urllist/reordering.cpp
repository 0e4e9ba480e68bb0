#include "urllist/reordering.h"

#include "guard/stepguard.h"
#include "platform/pointer.h"

namespace UrlList {

void moveUp(ListView& list)
{
    StepGuard silently;
    int p = 0;
    silently.run(0, [&] { p = list.selectedIndex(); });
    if (p < 2) {
        silently.run(0, [&] { list.setFocus(); });
        return;
    }
    silently.run(0, [&] { list.insert(p - 1, list.text(p)); });
    silently.run(0, [&] { list.remove(p + 1); });
    silently.run(0, [&] { list.select(p - 1); });
    silently.run(0, [&] { list.ensureVisible(p - 1); });
    silently.run(0, [&] { list.setFocus(); });
}

void moveDown(ListView& list)
{
    StepGuard silently;
    int p = 0;
    silently.run(0, [&] { p = list.selectedIndex(); });
    if (silently.holds(0, [&] { return p >= list.count(); })) {
        silently.run(0, [&] { list.setFocus(); });
        return;
    }
    // With nothing selected (p = 0) these two steps fail, and item 1 is selected below.
    silently.run(0, [&] { list.insert(p + 2, list.text(p)); });
    silently.run(0, [&] { list.remove(p); });
    silently.run(0, [&] { list.select(p + 1); });
    silently.run(0, [&] { list.ensureVisible(p + 1); });
    silently.run(0, [&] { list.setFocus(); });
}

void ListDrag::mouseDown()
{
    m_dragging = true;
}

void ListDrag::itemClick()
{
    PointerSurface& pointer = m_services.listPointer;
    pointer.setMousePointer(MousePointer::Custom);
    try {
        pointer.loadMouseIcon(m_services.dragIconPath);
    } catch (const Failure&) {
        // No drag image: the custom pointer then shows as the default one.
        pointer.clearMouseIcon();
    }
    m_dragItem = m_services.list.selectedItem();
}

void ListDrag::mouseMove(QPoint point)
{
    showPointerUnlessBusy(m_services.windowPointer, MousePointer::Default);
    if (!m_dragging)
        return;
    ListView& list = m_services.list;
    const ListItemId dropItem = list.hitTest(point);
    // An item that has left the list since it was dragged counts as none.
    const int dragAt = list.indexOf(m_dragItem);
    const int dropAt = list.indexOf(dropItem);
    if (dragAt == 0 || dropAt == 0)
        return;
    // The dragged address passes each item on its way, in turn, however far the pointer went since
    // the last move; passing an equal address changes nothing.
    const QString dragged = list.text(dragAt);
    const int step = dropAt > dragAt ? 1 : -1;
    bool moved = false;
    for (int at = dragAt; at != dropAt; at += step) {
        const QString passed = list.text(at + step);
        if (passed == dragged)
            continue;
        list.setText(at, passed);
        list.setText(at + step, dragged);
        moved = true;
    }
    if (!moved)
        return;
    list.select(dropAt);
    m_dragItem = dropItem;
    const int y = m_services.cursorScreenPosition().y();
    if (y < ScrollUpBelowY) {
        if (dropAt > 1)
            list.ensureVisible(dropAt - 1);
    } else if (y >= ScrollDownFromY) {
        if (dropAt + 1 <= list.count())
            list.ensureVisible(dropAt + 1);
    }
}

void ListDrag::mouseUp()
{
    m_dragging = false;
    m_services.listPointer.setMousePointer(MousePointer::Arrow);
}

} // namespace UrlList
