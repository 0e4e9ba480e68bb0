#pragma once

#include <QMimeData>
#include <QPoint>
#include <QTreeWidget>

// A one-column list in report form that reports its mouse and key events the way the list's
// handlers expect them: the item click right after the press that selected the item, moves also
// without a button held, and the release also when the button goes up outside the list.
// Points are in the coordinates of the list's item area, the ones hit tests take.
class ListViewWidget final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ListViewWidget(QWidget* parent = nullptr);

    // The key code of the classic key tables: 46 for Delete; letters and digits as their
    // upper-case character codes; 0 for keys the list does not know.
    static int keyCode(int qtKey);

Q_SIGNALS:
    void keyDown(int keyCode, Qt::KeyboardModifiers modifiers);
    void doubleClicked();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);
    void itemClicked(QTreeWidgetItem* item);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint point);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);
    // Ctrl+V, or Paste in the list's menu.
    void pasteAsked();
    // Links, files or text dropped from elsewhere; position: of the item they were dropped on (from
    // 1), or one past the last.
    void dropped(const QMimeData* data, int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
