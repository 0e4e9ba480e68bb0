/*
 * Tests the two ways items of the URL list are reordered: the move buttons PushButton4 (up) and
 * PushButton5 (down), and dragging rows with a mouse button held. The Mouse helper sends raw
 * press, move and release events to the list view's viewport, so the list's own mouse handling
 * does the work as it would for a real pointer. Positions throughout are 1-based, matching how the
 * tests use itemAt, select and selectedIndex. Further tests cover the pointer shapes during a
 * drag, presses on the empty area below the rows, and scrolling when a drag happens with the
 * pointer high or low on the screen.
 */
#include "form1harness.h"
#include "platform/pointer.h"
#include "platform/qt/qtwidgetpointer.h"
#include "support/texts.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the list view as a mouse would: press, moves with the button held, release.
struct Mouse
{
    // The list view being driven; it must be shown, or visualItemRect gives no usable geometry.
    ListViewWidget* list;
    Qt::MouseButton button = Qt::LeftButton;

    // Turns a 1-based position into the top-level item index (position - 1) and returns the centre
    // of that item's rectangle in viewport coordinates.
    QPoint itemCenter(int position) const { return list->visualItemRect(list->topLevelItem(position - 1)).center(); }
    // Events go to the viewport rather than the list widget, because an item view takes its mouse
    // events there.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held) const
    {
        QWidget* viewport = list->viewport();
        // A move event names no changed button (Qt::NoButton) but reports the held buttons; press
        // and release name the button itself.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    void press(QPoint at) const { send(QEvent::MouseButtonPress, at, button); }
    void move(QPoint at) const { send(QEvent::MouseMove, at, button); }
    // On release nothing is held any more, so the held set is Qt::NoButton.
    void release(QPoint at) const { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    // Presses on the first position, moves over each later one in turn and releases on the last;
    // for {1} that is a press and a release on the same item with no move between.
    void drag(const QList<int>& positions) const
    {
        press(itemCenter(positions.first()));
        for (int position : positions.mid(1))
            move(itemCenter(position));
        release(itemCenter(positions.last()));
    }
};

} // namespace

class ReorderingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moveButtons_data();
    void moveButtons();
    void drag_data();
    void drag();
    void plainClickChangesNothing();
    void dragPointer();
    void pressOnEmptyPartCarriesTheLastItem();
    void removedDragItemCountsAsNone();
    void edgeScrolling_data();
    void edgeScrolling();
};

void ReorderingTest::moveButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected"); // 0: none
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter"); // 0: none
    const QStringList abc = texts({"A", "B", "C"});
    QTest::addRow("up from 1") << u"PushButton4"_s << abc << 1 << abc << 1;
    // With A B C and item 2 selected, up swaps B with A, giving B A C, and the selection follows
    // to 1.
    QTest::addRow("up from 2") << u"PushButton4"_s << abc << 2 << texts({"B", "A", "C"}) << 1;
    QTest::addRow("up from 3") << u"PushButton4"_s << abc << 3 << texts({"A", "C", "B"}) << 2;
    QTest::addRow("up without selection") << u"PushButton4"_s << abc << 0 << abc << 0;
    QTest::addRow("up on an empty list") << u"PushButton4"_s << QStringList{} << 0 << QStringList{} << 0;
    QTest::addRow("down from 1") << u"PushButton5"_s << abc << 1 << texts({"B", "A", "C"}) << 2;
    QTest::addRow("down from 2") << u"PushButton5"_s << abc << 2 << texts({"A", "C", "B"}) << 3;
    QTest::addRow("down from 3") << u"PushButton5"_s << abc << 3 << abc << 3;
    // Down without a selection moves nothing but selects the first item.
    QTest::addRow("down without selection selects item 1") << u"PushButton5"_s << abc << 0 << abc << 1;
    QTest::addRow("down on an empty list") << u"PushButton5"_s << QStringList{} << 0 << QStringList{} << 0;
    // With A B A and the third item selected, only that A moves up, giving A A B with 2 selected;
    // equal texts must not change which item moves.
    QTest::addRow("up moves only the selected duplicate")
        << u"PushButton4"_s << texts({"A", "B", "A"}) << 3 << texts({"A", "A", "B"}) << 2;
    QTest::addRow("down moves only the selected duplicate")
        << u"PushButton5"_s << texts({"A", "A", "B"}) << 1 << texts({"A", "A", "B"}) << 2;
}

void ReorderingTest::moveButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.fill(before);
    // Remembers the selected item's id before the click; indexOf giving 0 for it afterwards means
    // that item is no longer in the list.
    const ListItemId movedFrom = selected ? h.form->urlList().itemAt(selected) : NoListItem;
    if (selected)
        h.form->urlList().select(selected);
    // Focus is put on another button first, so the later check proves the move button hands focus
    // back to the list.
    h.button("PushButton1")->setFocus();
    h.button(button.toLatin1().constData())->click();
    QCOMPARE(h.items(), after);
    // selectedIndex is read only when an item is selected; otherwise 0 stands for none, as in the
    // data table.
    QCOMPARE(h.form->urlList().selectedItem() == NoListItem ? 0 : h.form->urlList().selectedIndex(), selectedAfter);
    QCOMPARE(QApplication::focusWidget(), h.listWidget());
    // A moved address lives on in a new item.
    if (selected && after != before)
        QCOMPARE(h.form->urlList().indexOf(movedFrom), 0);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReorderingTest::drag_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("button");
    QTest::addRow("1 over 2, 3, 4") << texts({"A", "B", "C", "D"}) << QList<int>{1, 2, 3, 4}
                                    << texts({"B", "C", "D", "A"}) << int(Qt::LeftButton);
    QTest::addRow("1 straight onto 4, skipping rows") << texts({"A", "B", "C", "D"}) << QList<int>{1, 4}
                                                      << texts({"B", "C", "D", "A"}) << int(Qt::LeftButton);
    // A B C D: dragging D onto 1 gives D A B C, then back onto 3 gives A B D C, so the item
    // follows the pointer in both directions.
    QTest::addRow("4 straight onto 1, then back to 3")
        << texts({"A", "B", "C", "D"}) << QList<int>{4, 1, 3} << texts({"A", "B", "D", "C"}) << int(Qt::LeftButton);
    QTest::addRow("right button drags too")
        << texts({"A", "B", "C"}) << QList<int>{1, 2} << texts({"B", "A", "C"}) << int(Qt::RightButton);
    QTest::addRow("4 up to 1") << texts({"A", "B", "C", "D"}) << QList<int>{4, 3, 2, 1} << texts({"D", "A", "B", "C"})
                               << int(Qt::LeftButton);
    // With A A B the drag passes over the equal second A without a swap and swaps only at B,
    // ending A B A.
    QTest::addRow("equal texts are passed, the next different one moves")
        << texts({"A", "A", "B"}) << QList<int>{1, 2, 3} << texts({"A", "B", "A"}) << int(Qt::LeftButton);
    QTest::addRow("over an equal text only")
        << texts({"A", "A"}) << QList<int>{1, 2} << texts({"A", "A"}) << int(Qt::LeftButton);
}

void ReorderingTest::drag()
{
    QFETCH(QStringList, before);
    QFETCH(QList<int>, path);
    QFETCH(QStringList, after);
    QFETCH(int, button);
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(before);
    Mouse mouse{h.listWidget(), Qt::MouseButton(button)};
    mouse.drag(path);
    QCOMPARE(h.items(), after);
    // The dragged address ends where the pointer let go, and is the selected item.
    if (after != before)
        QCOMPARE(h.form->urlList().selectedIndex(), path.last());
}

void ReorderingTest::plainClickChangesNothing()
{
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(texts({"A", "B", "C"}));
    Mouse mouse{h.listWidget()};
    mouse.press(mouse.itemCenter(2));
    // A wobble of 3 by 1 pixels inside the same row is not a drag onto another row, and the press
    // still selects item 2.
    mouse.move(mouse.itemCenter(2) + QPoint(3, 1));
    mouse.release(mouse.itemCenter(2));
    QCOMPARE(h.items(), texts({"A", "B", "C"}));
    QCOMPARE(h.form->urlList().selectedIndex(), 2);
    // Moving afterwards without a press swaps nothing either.
    mouse.send(QEvent::MouseMove, mouse.itemCenter(3), Qt::NoButton);
    QCOMPARE(h.items(), texts({"A", "B", "C"}));
}

void ReorderingTest::dragPointer()
{
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(texts({"A", "B"}));
    Mouse mouse{h.listWidget()};
    QtWidgetPointer& listPointer = h.form->listPointer();

    // No drag.ico: the drag image is missing, nothing fails.
    mouse.press(mouse.itemCenter(1));
    // The press sets the list pointer to Custom even though there is no picture to show with it.
    QCOMPARE(listPointer.mousePointer(), int(MousePointer::Custom));
    QVERIFY(!listPointer.hasMouseIcon());
    mouse.release(mouse.itemCenter(1));
    // The release sets the list pointer to Arrow.
    QCOMPARE(listPointer.mousePointer(), int(MousePointer::Arrow));

    // drag.ico is read again at the next item click.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(h.programFolder.filePath(u"drag.ico"_s), "ICO"));
    mouse.press(mouse.itemCenter(2));
    QVERIFY(listPointer.hasMouseIcon());
    // The Custom pointer with a picture appears on the viewport as a bitmap cursor.
    QCOMPARE(h.listWidget()->viewport()->cursor().shape(), Qt::BitmapCursor);
    mouse.release(mouse.itemCenter(2));

    // An unreadable drag.ico also means no drag image.
    QFile broken(h.programFolder.filePath(u"drag.ico"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();
    mouse.press(mouse.itemCenter(1));
    QVERIFY(!listPointer.hasMouseIcon());
    mouse.release(mouse.itemCenter(1));

    // Moving over the list takes back the window's hand pointer, unless it is busy.
    h.form->windowPointer().setMousePointer(MousePointer::Custom);
    mouse.send(QEvent::MouseMove, mouse.itemCenter(1), Qt::NoButton);
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
}

void ReorderingTest::pressOnEmptyPartCarriesTheLastItem()
{
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(texts({"A", "B", "C"}));
    Mouse mouse{h.listWidget()};
    mouse.drag({1, 2}); // A is carried to position 2
    QCOMPARE(h.items(), texts({"B", "A", "C"}));
    // A point 3 pixels above the viewport's bottom edge, below the three rows, so the press lands
    // on no item.
    const QPoint empty(5, h.listWidget()->viewport()->height() - 3);
    mouse.press(empty);
    mouse.move(mouse.itemCenter(3));
    mouse.release(mouse.itemCenter(3));
    // The press on the empty part carried A, the item of the last drag, from position 2 to 3: B A
    // C became B C A.
    QCOMPARE(h.items(), texts({"B", "C", "A"}));
}

void ReorderingTest::removedDragItemCountsAsNone()
{
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(texts({"A", "B", "C"}));
    Mouse mouse{h.listWidget()};
    // A press and release on A alone makes A the item of the last drag without moving it.
    mouse.drag({1});
    h.form->urlList().remove(1); // the dragged item leaves the list
    const QPoint empty(5, h.listWidget()->viewport()->height() - 3);
    mouse.press(empty);
    mouse.move(mouse.itemCenter(1));
    mouse.move(mouse.itemCenter(2));
    mouse.release(mouse.itemCenter(2));
    // With that item removed, the press on the empty part carries nothing, so B C stays as it is.
    QCOMPARE(h.items(), texts({"B", "C"}));
}

void ReorderingTest::edgeScrolling_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("scrollChange"); // -1 up, 0 none, 1 down
    // The rows probe both sides of each edge: 304 scrolls up while 305 does not, and 364 does not
    // scroll while 365 scrolls down.
    QTest::addRow("high on the screen scrolls up") << 304 << true << -1;
    QTest::addRow("305 scrolls nothing") << 305 << true << 0;
    QTest::addRow("364 scrolls nothing") << 364 << true << 0;
    QTest::addRow("365 scrolls down") << 365 << true << 1;
    // With every text equal no swap happens, and without a swap even a low pointer scrolls
    // nothing.
    QTest::addRow("no swap, no scroll") << 900 << false << 0;
}

void ReorderingTest::edgeScrolling()
{
    QFETCH(int, screenY);
    QFETCH(bool, swap);
    QFETCH(int, scrollChange);
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    QStringList many;
    // Sixty distinct addresses, enough for a scroll bar; for the no-swap row they are all replaced
    // by the same text.
    for (int i = 1; i <= 60; ++i)
        many.append(u"http://example.test/%1"_s.arg(i));
    if (!swap)
        many.fill(u"same"_s);
    h.fill(many);
    ListViewWidget* list = h.listWidget();
    QScrollBar* bar = list->verticalScrollBar();
    // Centres item 30, so the list has room to scroll both up and down.
    list->scrollToItem(list->topLevelItem(29), QAbstractItemView::PositionAtCenter);
    // Lets the view apply the scroll before rows are looked up by position.
    QCoreApplication::processEvents();
    // Drag the first visible row onto the last fully visible one, or the reverse.
    const int top = list->indexOfTopLevelItem(list->itemAt(QPoint(5, 2))) + 1;
    // 12 pixels above the viewport's bottom finds the last fully visible row rather than one that
    // is cut off.
    const int bottom = list->indexOfTopLevelItem(list->itemAt(QPoint(5, list->viewport()->height() - 12))) + 1;
    // Neither edge row may be the first or last item, or the view could not scroll that way.
    QVERIFY(top > 1 && bottom < 60);
    const int before = bar->value();
    // Sets the pointer's screen position through the harness; only y varies between rows, so it
    // alone decides the expected scroll.
    h.cursor = QPoint(50, screenY);
    Mouse mouse{list};
    if (scrollChange < 0) {
        // For up, the row below the top row is dragged onto it; otherwise the row above the bottom
        // one is dragged onto the bottom row, so each drag makes one swap next to an edge.
        mouse.press(mouse.itemCenter(top + 1));
        mouse.move(mouse.itemCenter(top));
    } else {
        mouse.press(mouse.itemCenter(bottom - 1));
        mouse.move(mouse.itemCenter(bottom));
    }
    // Measured before the release, because any scroll happens during the move.
    const int change = bar->value() - before;
    mouse.release(QPoint(5, 5));
    // Only the sign of the change is compared, not how far the list scrolled.
    QCOMPARE(change < 0 ? -1 : change > 0 ? 1 : 0, scrollChange);
}

QTEST_MAIN(ReorderingTest)
#include "tst_reordering.moc"
