#pragma once

#include "platform/listview.h"

#include <QPoint>
#include <QString>

#include <functional>

class PointerSurface;

namespace UrlList {

// Move Up and Move Down: the selected address changes places with its neighbour; it lives on in a
// new item, which becomes the selected one. Failing steps are skipped silently.
void moveUp(ListView& list);
void moveDown(ListView& list);

// Dragging inside the list: at every pointer move over another item the dragged address moves there,
// past each item between, and right after such a move the list scrolls by one item when the pointer
// stands high or low on the screen.
class ListDrag
{
public:
    struct Services
    {
        ListView& list;
        PointerSurface& listPointer;
        PointerSurface& windowPointer;
        std::function<QPoint()> cursorScreenPosition;
        QString dragIconPath; // read again at every item click; a missing file means no drag image
    };

    // Above this screen height a swap scrolls up, from the lower one on it scrolls down.
    static constexpr int ScrollUpBelowY = 305;
    static constexpr int ScrollDownFromY = 365;

    explicit ListDrag(Services services) : m_services(std::move(services)) {}

    void mouseDown();
    void itemClick();
    void mouseMove(QPoint point);
    void mouseUp();

    bool isDragging() const { return m_dragging; }

private:
    Services m_services;
    bool m_dragging = false;
    ListItemId m_dragItem = NoListItem;
};

} // namespace UrlList
