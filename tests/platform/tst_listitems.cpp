/*
 * Runs the same position rules against both list kinds behind the ListItems interface, the
 * widget-backed QtListView and StringListItems. It then checks what only the widget list has:
 * selection, item ids that follow their items, keyboard scrolling and hit testing. Positions are
 * 1-based throughout, while the widget's topLevelItem indices start at 0, so each widget lookup
 * subtracts one. failureNumber turns a thrown Failure into its number, so a table row can expect a
 * given failure or 0.
 */
#include "platform/failure.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qtlistview.h"
#include "support/texts.h"
#include "urllist/stringlistitems.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both kinds of list must keep the same rules.
struct AnyList
{
    // Declared before items so that, members being destroyed in reverse order, the QtListView goes
    // before the widget it was given; left empty for the strings kind.
    std::unique_ptr<ListViewWidget> widget;
    std::unique_ptr<ListItems> items;
};

// Any kind other than "view" yields the string-backed list; the view kind gets a header label
// before its QtListView is attached.
AnyList makeList(const QString& kind)
{
    AnyList list;
    if (kind == QLatin1String("view")) {
        list.widget = std::make_unique<ListViewWidget>();
        list.widget->setHeaderLabels({QStringLiteral("URL(s)")});
        list.items = std::make_unique<QtListView>(list.widget.get());
    } else {
        list.items = std::make_unique<StringListItems>();
    }
    return list;
}

// Reads back every row through text(), walking positions 1 to count() as the interface numbers
// them; an empty list gives an empty QStringList.
QStringList textsOf(const ListItems& items)
{
    QStringList texts;
    for (int i = 1; i <= items.count(); ++i)
        texts.append(items.text(i));
    return texts;
}

// Returns the number of the Failure the call throws, or 0 when it returns normally; any other
// exception passes through to the test.
int failureNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

// Three rows, so Count is 3 in every edges row: Count+1 is 4 and Count+2 is 5.
const QStringList abc = texts({"A", "B", "C"});

} // namespace

class ListItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edges_data();
    void edges();
    void duplicatesAndEmptyTexts_data();
    void duplicatesAndEmptyTexts();
    void selectionAndIds();
    void keysKeepTheSelectionInView_data();
    void keysKeepTheSelectionInView();
    void hitTestSeesOnlyTheVisibleRows();
};

void ListItemsTest::edges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected"); // the list afterwards
    QTest::addColumn<int>("failure");          // 0 when the call succeeds
    // Insert accepts positions 1 to Count+1 and puts the text before the item at that position:
    // inserting at 3 into A B C gives A B X C, and inserting at 4 appends. Remove, text and
    // setText accept only 1 to Count, and a refused position leaves the list as it was.
    const int bounds = Failure::IndexOutOfBounds;
    for (const QString& kind : {QStringLiteral("view"), QStringLiteral("strings")}) {
        const QByteArray k = kind.toUtf8();
        QTest::addRow("%s insert at 0", k.constData()) << kind << u"insert"_s << 0 << abc << bounds;
        QTest::addRow("%s insert at 1", k.constData()) << kind << u"insert"_s << 1 << texts({"X", "A", "B", "C"}) << 0;
        QTest::addRow("%s insert at Count", k.constData())
            << kind << u"insert"_s << 3 << texts({"A", "B", "X", "C"}) << 0;
        QTest::addRow("%s insert at Count+1", k.constData())
            << kind << u"insert"_s << 4 << texts({"A", "B", "C", "X"}) << 0;
        QTest::addRow("%s insert at Count+2", k.constData()) << kind << u"insert"_s << 5 << abc << bounds;
        QTest::addRow("%s remove 0", k.constData()) << kind << u"remove"_s << 0 << abc << bounds;
        QTest::addRow("%s remove 1", k.constData()) << kind << u"remove"_s << 1 << texts({"B", "C"}) << 0;
        QTest::addRow("%s remove Count", k.constData()) << kind << u"remove"_s << 3 << texts({"A", "B"}) << 0;
        QTest::addRow("%s remove Count+1", k.constData()) << kind << u"remove"_s << 4 << abc << bounds;
        QTest::addRow("%s text 0", k.constData()) << kind << u"text"_s << 0 << abc << bounds;
        QTest::addRow("%s text Count+1", k.constData()) << kind << u"text"_s << 4 << abc << bounds;
        QTest::addRow("%s setText Count", k.constData()) << kind << u"setText"_s << 3 << texts({"A", "B", "X"}) << 0;
        QTest::addRow("%s setText Count+1", k.constData()) << kind << u"setText"_s << 4 << abc << bounds;
        QTest::addRow("%s clear", k.constData()) << kind << u"clear"_s << 0 << QStringList{} << 0;
    }
}

void ListItemsTest::edges()
{
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    QFETCH(int, failure);
    // Every row starts from A B C, built through add.
    AnyList list = makeList(kind);
    for (const QString& text : abc)
        list.items->add(text);
    ListItems& items = *list.items;
    const int number = failureNumber([&] {
        if (operation == QLatin1String("insert"))
            items.insert(position, QStringLiteral("X"));
        else if (operation == QLatin1String("remove"))
            items.remove(position);
        else if (operation == QLatin1String("text"))
            items.text(position);
        else if (operation == QLatin1String("setText"))
            items.setText(position, QStringLiteral("X"));
        else
            items.clear();
    });
    // Both the failure and the list afterwards are checked, so a call that throws but still
    // changed the list fails the row.
    QCOMPARE(number, failure);
    QCOMPARE(textsOf(items), expected);
    // count() is compared as well, since textsOf reaches only as far as count() says.
    QCOMPARE(items.count(), expected.size());
}

void ListItemsTest::duplicatesAndEmptyTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("view") << QStringLiteral("view");
    QTest::newRow("strings") << QStringLiteral("strings");
}

void ListItemsTest::duplicatesAndEmptyTexts()
{
    QFETCH(QString, kind);
    AnyList list = makeList(kind);
    ListItems& items = *list.items;
    QCOMPARE(items.count(), 0);
    // Removing from an empty list fails with IndexOutOfBounds, since even position 1 is past
    // Count.
    QCOMPARE(failureNumber([&] { items.remove(1); }), int(Failure::IndexOutOfBounds));
    items.insert(1, QStringLiteral("only")); // position Count + 1 of an empty list
    // Empty, blank and repeated texts are kept as they are; neither list kind drops or merges
    // them.
    items.add(QString());
    items.add(QStringLiteral("  "));
    items.add(QStringLiteral("only"));
    QCOMPARE(textsOf(items),
             QStringList({QStringLiteral("only"), QString(), QStringLiteral("  "), QStringLiteral("only")}));
    // Removal goes by position, so removing 4 takes the second "only" and leaves the first.
    items.remove(4);
    QCOMPARE(textsOf(items), QStringList({QStringLiteral("only"), QString(), QStringLiteral("  ")}));
}

void ListItemsTest::selectionAndIds()
{
    ListViewWidget widget;
    widget.setHeaderLabels({QStringLiteral("URL(s)")});
    widget.resize(300, 200);
    QtListView list(&widget);
    for (const QString& text : abc)
        list.add(text);
    // Before any select, selectedItem gives NoListItem, while selectedIndex throws ObjectMissing
    // instead of returning a position.
    QCOMPARE(list.selectedItem(), NoListItem);
    QCOMPARE(failureNumber([&] { list.selectedIndex(); }), int(Failure::ObjectMissing));
    // Position 4 of three rows is refused.
    QCOMPARE(failureNumber([&] { list.select(4); }), int(Failure::IndexOutOfBounds));

    list.select(2);
    QCOMPARE(list.selectedIndex(), 2);
    const ListItemId b = list.selectedItem();
    QCOMPARE(list.itemAt(2), b);
    // Removing position 1 (A) moves B from 2 to 1. Removing position 1 again removes B itself,
    // after which indexOf(b) is 0, the same answer as for NoListItem.
    list.remove(1);
    QCOMPARE(list.indexOf(b), 1); // an id follows its item, not its position
    list.remove(1);
    QCOMPARE(list.indexOf(b), 0);
    list.add(QStringLiteral("B"));
    QVERIFY(list.itemAt(2) != b); // ids are never reused, even for the same text
    QCOMPARE(list.indexOf(NoListItem), 0);

    // Hit testing needs the widget on screen, so it is shown and exposed first; a point in the
    // first row's rectangle maps to the item at position 1.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QRect firstRow = widget.visualItemRect(widget.topLevelItem(0));
    QCOMPARE(list.hitTest(firstRow.center()), list.itemAt(1));
    // Only two rows remain here, C and B, so a point near the bottom of the 200-pixel viewport
    // hits no item.
    QCOMPARE(list.hitTest(QPoint(5, widget.viewport()->height() - 2)), NoListItem);
}

namespace {

// A shown list of 50 items, with room for a few rows.
struct ShortView
{
    // The list is built on the widget declared above it, so this member order makes the widget
    // exist first.
    ListViewWidget widget;
    QtListView list{&widget};

    ShortView()
    {
        widget.setHeaderLabels({QStringLiteral("URL(s)")});
        // 120 pixels, header included, leave room for only a few of the 50 rows, so the keys have
        // to scroll.
        widget.resize(300, 120);
        for (int i = 1; i <= 50; ++i)
            list.add(QString::number(i));
        widget.show();
    }
    // True only when the whole row at the 1-based position lies inside the viewport, not just part
    // of it.
    bool inView(int position) const
    {
        return widget.viewport()->rect().contains(widget.visualItemRect(widget.topLevelItem(position - 1)));
    }
};

} // namespace

void ListItemsTest::keysKeepTheSelectionInView_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("selected");
    // Twenty down arrows from row 1 end on row 21.
    QTest::addRow("down arrow") << QList<int>(20, Qt::Key_Down) << 21;
    // Where three page downs end depends on the page size, so this row checks only that each step
    // keeps the selection in view.
    QTest::addRow("page down") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown} << 0;
    QTest::addRow("end") << QList<int>{Qt::Key_End} << 50;
    // End, Home and End again, then one up arrow: the row above the last, 49.
    QTest::addRow("end, then up arrow") << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_End, Qt::Key_Up} << 49;
    QTest::addRow("end, then home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 1;
}

void ListItemsTest::keysKeepTheSelectionInView()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, selected); // 0: wherever the keys lead
    ShortView view;
    QVERIFY(QTest::qWaitForWindowExposed(&view.widget));
    // The selection starts on row 1. After every key the selected row must be wholly inside the
    // viewport, and a failure names that row.
    view.list.select(1);
    for (const int key : keys) {
        QTest::keyClick(&view.widget, Qt::Key(key));
        QVERIFY2(view.inView(view.list.selectedIndex()), qPrintable(QString::number(view.list.selectedIndex())));
    }
    if (selected != 0)
        QCOMPARE(view.list.selectedIndex(), selected);
}

void ListItemsTest::hitTestSeesOnlyTheVisibleRows()
{
    ShortView view;
    QVERIFY(QTest::qWaitForWindowExposed(&view.widget));
    // Widget index 19 is position 20; scrolling it to the top leaves positions 1 to 19 above the
    // viewport.
    view.widget.scrollToItem(view.widget.topLevelItem(19), QAbstractItemView::PositionAtTop);
    const QRect top = view.widget.visualItemRect(view.widget.topLevelItem(19));
    QCOMPARE(view.list.hitTest(top.center()), view.list.itemAt(20));
    // Just above and just below the rows in view stand hidden items that no drag may reach.
    QCOMPARE(view.list.hitTest(QPoint(top.center().x(), -top.height() / 2)), NoListItem);
    // Half a row below the viewport's bottom edge lies a row that exists but is scrolled out of
    // view.
    QCOMPARE(view.list.hitTest(QPoint(top.center().x(), view.widget.viewport()->height() + top.height() / 2)),
             NoListItem);
}

QTEST_MAIN(ListItemsTest)
#include "tst_listitems.moc"
