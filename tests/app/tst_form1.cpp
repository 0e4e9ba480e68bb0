/*
 * Tests the main window Form1 through a Harness that supplies scripted message boxes, input boxes,
 * file dialogs, a fake browser for page loads, recorded settings and event waits. Each test builds
 * a fresh Harness and scripts its fakes before acting. It then presses controls or sends key,
 * mouse, clipboard and drag events. Finally it compares the list items, the boxes shown, the
 * stored settings and the fake views handed out. Answers must be scripted before the click that
 * asks for them. Each data-driven test pairs a _data slot with the slot of the same name through
 * QFETCH columns of matching names.
 */
#include "app/form1.h"
#include "app/mainmodule.h"
#include "form1harness.h"
#include "guard/errorreport.h"
#include "join/bookcache.h"
#include "platform/pointer.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qtlistview.h"
#include "platform/qt/qtwidgetpointer.h"
#include "product/product.h"
#include "sources/urlsources.h"
#include "support/fakebrowser.h"
#include "support/files.h"
#include "support/recorders.h"
#include "support/scriptedboxes.h"
#include "support/scriptedfiledialog.h"
#include "support/texts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

// QTest runs each private slot as one test case; a slot ending in _data supplies rows for the slot
// of the same name without that suffix.
class Form1Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void windowAsDesigned();
    void tabOrder();
    void addOneUrl_data();
    void addOneUrl();
    void addOneUrlFailureIsReported();
    void samplesAndHelp();
    void getLinksAddsTheLinkedPages();
    void getLinksFollowsNextUntilStopped();
    void pasteAndDropAddAddressesWhereTheyGo();
    void joinOptionsAreRemembered();
    void deleteKeyRemovesSelected_data();
    void deleteKeyRemovesSelected();
    void doubleClickRemovesSelected();
    void clearList();
    void hoverPointer();
    void closingEndsTheProgram();
    void stopEndsTheRunAndKeepsTheWindow();
    void everyControlInEveryState();
    void startJoiningAsksForTheFileFirst();
    void anOutputThatCannotBeWrittenIsFoundFirst();
    void loadingOptionsAndBookUpdates();
};

// Each row gives a control's object name, its button caption (empty for controls that are not
// buttons) and its designed rectangle in twips, which the test converts to pixels.
void Form1Test::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addRow("ListView1") << u"ListView1"_s << QString() << QRect(120, 630, 6855, 2535);
    QTest::addRow("WebBrowser1") << u"WebBrowser1"_s << QString() << QRect(3960, 6090, 495, 1215);
    QTest::addRow("WebBrowser2") << u"WebBrowser2"_s << QString() << QRect(3360, 6090, 495, 1215);
    QTest::addRow("PushButton4") << u"PushButton4"_s << u"Move Up"_s << QRect(7080, 630, 840, 1200);
    QTest::addRow("PushButton5") << u"PushButton5"_s << u"Move Down"_s << QRect(7080, 1950, 840, 1200);
    QTest::addRow("ProgressBar1") << u"ProgressBar1"_s << QString() << QRect(120, 4790, 7800, 405);
    QTest::addRow("PushButton1") << u"PushButton1"_s << u"Add One URL"_s << QRect(120, 3260, 3840, 405);
    QTest::addRow("PushButton3") << u"PushButton3"_s << u"Load URL(s) From Text File"_s << QRect(4080, 3260, 3840, 405);
    QTest::addRow("PushButton6") << u"PushButton6"_s << u"Get Links Within URL"_s << QRect(120, 5300, 3120, 405);
    QTest::addRow("PushButton2") << u"PushButton2"_s << u"Start Joining"_s << QRect(120, 4280, 7800, 405);
    QTest::addRow("PushButton7") << u"PushButton7"_s << u"Help"_s << QRect(120, 120, 7800, 405);
    QTest::addRow("PushButton8") << u"PushButton8"_s << u"Clear List"_s << QRect(120, 3770, 3840, 405);
    QTest::addRow("PushButton9") << u"PushButton9"_s << u"Load Sample/Example Sites"_s << QRect(4080, 3770, 3840, 405);
}

void Form1Test::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    Harness h;
    // findChild searches the whole tree under the form by object name, so a renamed control makes
    // the QVERIFY below fail rather than crash.
    auto* control = h.form->findChild<QWidget*>(name);
    QVERIFY(control);
    // x, y, width and height are each converted on their own, so rounding applies to each value
    // rather than to the right and bottom edges.
    const QRect expected(Main::toPixels(twips.x()), Main::toPixels(twips.y()), Main::toPixels(twips.width()),
                         Main::toPixels(twips.height()));
    QCOMPARE(control->geometry(), expected);
    // Only push buttons are checked for a caption and for the bold 11.25-point Arial font; the
    // list and browser views skip these checks.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->font().family(), u"Arial"_s);
        QCOMPARE(button->font().pointSizeF(), 11.25);
        QCOMPARE(button->font().weight(), QFont::Bold);
    }
    // Only the browser views lie below the visible area.
    const bool hidden = name.startsWith(u"WebBrowser"_s);
    // The check holds both ways: a browser view must start at or below the form's height, and any
    // other control placed that low fails.
    QCOMPARE(control->geometry().top() >= h.form->height(), hidden);
}

void Form1Test::windowAsDesigned()
{
    Harness h;
    QCOMPARE(h.form->windowTitle(), u"Quiltpage"_s);
    QVERIFY(!h.form->windowIcon().isNull());
    QCOMPARE(h.form->size(), QSize(536, 405));
    QCOMPARE(h.form->font().family(), u"Arial"_s);
    QCOMPARE(h.form->font().pointSizeF(), 9.0);
    QCOMPARE(h.form->font().weight(), QFont::Bold);

    // The list is a one-column tree whose header, column width, font and tool tip are all fixed by
    // the design.
    ListViewWidget* list = h.listWidget();
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), u"URL(s)"_s);
    QCOMPARE(list->columnWidth(0), 433);
    QCOMPARE(list->font().pointSizeF(), 9.0);
    QCOMPARE(list->font().weight(), QFont::Bold);
    QCOMPARE(list->toolTip(),
             u"Double-click item to remove it. Move bar to right and out of window to reveal full names."_s);
}

void Form1Test::tabOrder()
{
    Harness h;
    const QStringList expected = texts({"ListView1", "PushButton4", "PushButton5", "PushButton1", "PushButton3",
                                        "PushButton6", "PushButton2", "PushButton7", "PushButton8", "PushButton9"});
    QStringList order;
    QWidget* widget = h.listWidget();
    // Starts at the list and walks the focus chain; the 500-step bound ends the walk if the chain
    // cycles without reaching every expected name, so a wrong order fails the comparison instead
    // of hanging.
    for (int i = 0; i < 500 && order.size() < expected.size(); ++i) {
        // Nested widgets such as the list's viewport, and widgets without Tab focus, are skipped,
        // so only the form's own controls are recorded.
        if (widget->parentWidget() == h.form.get() && (widget->focusPolicy() & Qt::TabFocus))
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

// The list starts with "first". A null answer adds nothing, while blanks and a repeated address
// are added exactly as typed, so the handler neither trims nor removes duplicates.
void Form1Test::addOneUrl_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("typed address") << u"example.org/page"_s << texts({"first", "example.org/page"});
    QTest::addRow("cancel or empty") << QString() << texts({"first"});
    QTest::addRow("blanks only") << u"   "_s << texts({"first", "   "});
    QTest::addRow("already listed") << u"first"_s << texts({"first", "first"});
}

void Form1Test::addOneUrl()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    Harness h;
    h.fill({u"first"_s});
    h.input.answers = {answer};
    h.button("PushButton1")->click();
    QCOMPARE(h.input.prompts, QStringList{u"Enter website address to add: "_s});
    QCOMPARE(h.items(), expected);
    QVERIFY(h.boxes.shown.isEmpty());
    // After an add, no item is left selected.
    QCOMPARE(h.form->urlList().selectedItem(), NoListItem);
}

void Form1Test::addOneUrlFailureIsReported()
{
    // The input box fails at line 100: the empty answer then ends the handler at line 102.
    Harness h;
    // ask throws instead of returning, so the test can see the click handler catch the Failure and
    // report it.
    struct FailingInput final : InputBoxes
    {
        QString ask(const QString&) override { throw Failure(Failure::InvalidArgument, u"No input box"_s); }
        int choose(const QString&, const QStringList&) override { return -1; }
    } failing;
    // A separate Form1 is built from the harness's fakes with only the input box swapped;
    // Form_Load runs first, as the harness does for its own form.
    Form1 form(Form1Services{.boxes = h.boxes,
                             .input = failing,
                             .fileDialog = h.dialog,
                             .loadingView = h.loading.factory(),
                             .printer = h.loading.printerFactory(),
                             .events = h.events,
                             .settings = h.settings});
    form.Form_Load(h.startup);
    form.PushButton1_Click();
    // The only box is the error report ErrorReport::text builds from the handler name, a line
    // number and the failure message, and the list stays empty.
    QCOMPARE(h.boxes.texts(), QStringList{ErrorReport::text(u"PushButton1_Click"_s, 100, u"No input box"_s)});
    QCOMPARE(form.urlList().count(), 0);
}

void Form1Test::samplesAndHelp()
{
    Harness h;
    h.fill({u"mine"_s});
    // Indices are 1-based: select(1) picks the only item, and selectedIndex later reports 1.
    h.form->urlList().select(1);
    // Each press appends both sample pages at the end whatever is selected, so two presses give
    // two copies of the pair after "mine".
    h.button("PushButton9")->click();
    h.button("PushButton9")->click();
    // Sample addresses are file URLs under the samples folder of the harness's program folder.
    const QString samples = QUrl::fromLocalFile(h.programFolder.path()).toString() + u"/samples/"_s;
    const QString first = samples + u"quiltpage.html"_s;
    const QString second = samples + u"joining-pages.html"_s;
    QCOMPARE(h.items(), QStringList({u"mine"_s, first, second, first, second}));

    // Help shows one plain box with no icon and leaves the items and the selection as they were.
    h.button("PushButton7")->click();
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first().text, u"Get Links Within URL - This feature will discover other links within a web "
                                         "site by looking at the HTML source code."_s);
    QCOMPARE(h.boxes.shown.first().icon, MessageIcon::None);
    QCOMPARE(h.boxes.shown.first().caption, u"Quiltpage"_s);
    QCOMPARE(h.items().size(), 5);
    QCOMPARE(h.form->urlList().selectedIndex(), 1);
}

void Form1Test::getLinksAddsTheLinkedPages()
{
    Harness h;
    h.fill({u"a"_s});
    FakeBrowser::Page contents;
    // Four links: one with a fragment, one outside the guide folder, and one that repeats the
    // first.
    contents.links = texts({"http://host/guide/one.html", "http://host/guide/two.html#part",
                            "http://host/elsewhere.html", "http://host/guide/one.html"});
    h.loading.pages.insert(u"http://host/guide/"_s, contents);
    // The first answer is the site to read; the null second answer goes to the "Which pages of the
    // site?" prompt.
    h.input.answers = {u"http://host/guide/"_s, QString()};
    QPushButton* getLinks = h.button("PushButton6");
    getLinks->click();
    QCOMPARE(h.input.prompts, texts({"Enter website address to get the links of: ", "Which pages of the site?"}));
    QCOMPARE(h.items(), texts({"a", "http://host/guide/", "http://host/guide/one.html", "http://host/guide/two.html"}));
    QVERIFY(h.boxes.shown.isEmpty());
    // The mouse pointer is back to Default once the links are added.
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
    // No scripted answers are left, so this press is cancelled and the list keeps its four items.
    getLinks->click(); // cancelled
    QCOMPARE(h.items().size(), 4);
}

void Form1Test::getLinksFollowsNextUntilStopped()
{
    Harness h;
    for (const char* name : {"a", "b", "c", "d"}) {
        FakeBrowser::Page page;
        // Each page's next link points to the page with the following letter ('a' + 1 gives 'b');
        // page d has none, so following next stops there.
        page.next = name == std::string_view("d") ? QString() : u"http://host/guide/%1x.html"_s.arg(QLatin1Char(name[0] + 1));
        h.loading.pages.insert(u"http://host/guide/%1x.html"_s.arg(QLatin1String(name)), page);
    }
    h.input.answers = {u"http://host/guide/ax.html"_s, u"http://host/guide/ax.html"_s};
    // Both runs ask twice and pick choice 2, the choice that follows next links, as the four
    // expected addresses show.
    h.input.choices = {2, 2};
    QPushButton* getLinks = h.button("PushButton6");
    getLinks->click();
    QCOMPARE(h.items(), texts({"http://host/guide/ax.html", "http://host/guide/bx.html", "http://host/guide/cx.html",
                               "http://host/guide/dx.html"}));

    // Stop, pressed while the second page loads, ends the listing after it; the pages so far are added.
    h.form->urlList().clear();
    bool stopWasEnabled = false;
    // The hook on view 1 sees every call made on that view; on its first navigate it records
    // whether Stop is enabled and then presses it.
    h.loading.view(1).onCall = [&](const QString& call) {
        if (call == u"navigate"_s && h.loading.view(1).navigations.size() == 1) {
            stopWasEnabled = h.button("stopButton")->isEnabled();
            h.button("stopButton")->click();
        }
    };
    getLinks->click();
    QVERIFY(stopWasEnabled);
    // Once the listing ends, Stop is disabled again.
    QVERIFY(!h.button("stopButton")->isEnabled());
    QCOMPARE(h.items(), texts({"http://host/guide/ax.html", "http://host/guide/bx.html"}));
    // The message counts the pages kept before the stop, here the start page and the one loading
    // when Stop was pressed.
    QCOMPARE(h.boxes.texts(), texts({"Listing was stopped: the 2 pages listed so far were added."}));
}

void Form1Test::pasteAndDropAddAddressesWhereTheyGo()
{
    Harness h;
    h.fill({u"first"_s, u"last"_s});
    // The clipboard text has leading blanks, a CRLF ending, an empty line and a line starting with
    // '#'; the expected list shows blanks trimmed, the empty and '#' lines dropped, and the
    // addresses appended at the end.
    QGuiApplication::clipboard()->setText(u"  http://a/one \r\n\n# a note\nhttp://a/two"_s);
    QTest::keyClick(h.form->findChild<QTreeWidget*>(u"ListView1"_s), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(h.items(), texts({"first", "last", "http://a/one", "http://a/two"}));

    // Links and a list file dropped on the second item go before it, in their order.
    QTemporaryDir folder;
    QFile list(folder.filePath(u"list.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The list file holds one address followed by an empty line, which adds nothing.
    list.write("http://b/from-file\n\n");
    list.close();
    auto* view = h.form->findChild<QTreeWidget*>(u"ListView1"_s);
    QMimeData dropped;
    // One web URL and one local file URL; the file is read as a list of addresses rather than
    // added as a file address.
    dropped.setUrls({QUrl(u"https://b/page"_s), QUrl::fromLocalFile(list.fileName())});
    // The drop point is the centre of the second item, "last", so the dropped addresses go before
    // it.
    const QPoint onSecond = view->visualItemRect(view->topLevelItem(1)).center();
    QDragEnterEvent enter(onSecond, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    // A view that refuses the drag enter would not be given the drop in real use, so acceptance is
    // checked before sending the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(onSecond, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    // Neither the paste nor the drop shows a box.
    QCOMPARE(h.boxes.texts(), QStringList());
    QCOMPARE(h.items(), texts({"first", "https://b/page", "http://b/from-file", "last", "http://a/one", "http://a/two"}));
}

void Form1Test::joinOptionsAreRemembered()
{
    Harness h;
    auto* mainOnly = h.form->findChild<QCheckBox*>(u"mainOnlyOption"_s);
    auto* contents = h.form->findChild<QCheckBox*>(u"contentsOption"_s);
    QVERIFY(mainOnly && contents && !mainOnly->isChecked());
    // The main-only option is turned on. The contents option is clicked on and off again and is
    // stored as "0", not left unset. The page-styles option is turned on.
    mainOnly->click();
    contents->click();
    contents->click();
    h.form->findChild<QCheckBox*>(u"pageStylesOption"_s)->click();
    QCOMPARE(h.settings.value(u"Quiltpage"_s, u"MainOnly"_s, QString()), u"1"_s);
    QCOMPARE(h.settings.value(u"Quiltpage"_s, u"PageStyles"_s, QString()), u"1"_s);
    QCOMPARE(h.settings.value(u"Quiltpage"_s, u"Contents"_s, QString()), u"0"_s);

    // The next start shows them as they were left, and the join takes them.
    Harness again(h.settings.values);
    QVERIFY(again.form->findChild<QCheckBox*>(u"mainOnlyOption"_s)->isChecked());
    QVERIFY(!again.form->findChild<QCheckBox*>(u"contentsOption"_s)->isChecked());
    again.fill({u"http://a/"_s});
    FakeBrowser::Page page;
    page.body = u"<p>a</p>"_s;
    again.loading.pages.insert(u"http://a/"_s, page);
    QTemporaryDir folder;
    // The save dialog's answer is the output path, so the join goes ahead without a cancel.
    again.dialog.answers = {folder.filePath(u"out.html"_s)};
    again.button("PushButton2")->click();
    // The first view's read used both remembered options; the page-styles option also reaches the
    // view's load options as keepStyles.
    QVERIFY(again.loading.view(0).lastRead.mainOnly);
    QVERIFY(again.loading.view(0).lastRead.pageStyles);
    QVERIFY(again.loading.view(0).loadOptions.keepStyles);
}

void Form1Test::deleteKeyRemovesSelected_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The select column holds the 1-based index of the item to select in the list A, B, A, C.
    QTest::addColumn<int>("select"); // 0: nothing selected
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 2 << texts({"A", "A", "C"});
    QTest::addRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << 2 << texts({"A", "A", "C"});
    QTest::addRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 1 << texts({"B", "A", "C"});
    // Delete removes the selected item under any modifier: with Alt and item 4 selected, C goes
    // and A, B, A is left.
    QTest::addRow("Alt+Delete") << int(Qt::Key_Delete) << int(Qt::AltModifier) << 4 << texts({"A", "B", "A"});
    // Selecting item 3, the second A, removes only that one; the first A stays.
    QTest::addRow("duplicate: only the selected one")
        << int(Qt::Key_Delete) << int(Qt::NoModifier) << 3 << texts({"A", "B", "C"});
    // Only the Delete key removes; Backspace and D leave all four items.
    QTest::addRow("Backspace removes nothing")
        << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 2 << texts({"A", "B", "A", "C"});
    QTest::addRow("D removes nothing") << int(Qt::Key_D) << int(Qt::NoModifier) << 2 << texts({"A", "B", "A", "C"});
    QTest::addRow("nothing selected") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 0 << texts({"A", "B", "A", "C"});
}

void Form1Test::deleteKeyRemovesSelected()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, select);
    QFETCH(QStringList, expected);
    Harness h;
    h.fill(texts({"A", "B", "A", "C"}));
    // select is called only for a nonzero row value, since 0 stands for no selection.
    if (select)
        h.form->urlList().select(select);
    // Key and modifiers are stored as int in the table and cast back to the Qt types here.
    QTest::keyClick(h.listWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h.items(), expected);
    QVERIFY(h.boxes.shown.isEmpty());
}

void Form1Test::doubleClickRemovesSelected()
{
    Harness h;
    // The form is shown and exposed first, since visualItemRect and the mouse events need a
    // laid-out, visible list.
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.fill(texts({"A", "B", "C"}));
    ListViewWidget* list = h.listWidget();
    const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
    // Only the left button double-clicks.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseDClick(list->viewport(), button, Qt::NoModifier, second);
    QCOMPARE(h.items(), texts({"A", "B", "C"}));
    // A left double-click on the second item selects and removes B.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(h.items(), texts({"A", "C"}));

    // Without a selection a double-click on the empty part removes nothing and says nothing.
    list->clearSelection();
    // With the selection cleared, the double-click lands near the bottom of the viewport, below
    // the items.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list->viewport()->height() - 3));
    QCOMPARE(h.items(), texts({"A", "C"}));
    // Calling the handler directly with no selection also removes nothing and shows no box.
    h.form->ListView1_DblClick();
    QCOMPARE(h.items(), texts({"A", "C"}));
    QVERIFY(h.boxes.shown.isEmpty());
}

void Form1Test::clearList()
{
    Harness h;
    // Clearing an empty list shows no box.
    h.button("PushButton8")->click(); // an empty list stays empty, silently
    QCOMPARE(h.items(), QStringList{});
    h.fill(texts({"A", "B"}));
    h.button("PushButton8")->click();
    QCOMPARE(h.items(), QStringList{});
    QVERIFY(h.boxes.shown.isEmpty());
    h.input.answers = {u"new"_s};
    h.button("PushButton1")->click();
    // After a clear, a newly added item is item 1 again.
    QCOMPARE(h.form->urlList().text(1), u"new"_s);
}

void Form1Test::hoverPointer()
{
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    // Sends a synthetic mouse move straight to one widget without moving the real cursor, so only
    // that widget's handler sees it.
    auto moveOver = [&](QWidget* widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    };
    QtWidgetPointer& pointer = h.form->windowPointer();
    auto* progressBar = h.form->findChild<QProgressBar*>(u"ProgressBar1"_s);

    for (const char* name : {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5", "PushButton7",
                             "PushButton8", "PushButton9"}) {
        // The pointer is reset to Default before each move, so each button's own handler is shown
        // to set Custom.
        pointer.setMousePointer(MousePointer::Default);
        moveOver(h.button(name), QPoint(3, 3));
        QCOMPARE(pointer.mousePointer(), int(MousePointer::Custom));
    }
    // Custom stays over the progress bar, which has no handler of its own.
    moveOver(progressBar, QPoint(3, 3));
    QCOMPARE(pointer.mousePointer(), int(MousePointer::Custom));
    // Without a mouse icon the custom pointer is the default one.
    QVERIFY(!pointer.hasMouseIcon());
    QVERIFY(!h.form->testAttribute(Qt::WA_SetCursor));
    // The bare surface and the list take it back.
    moveOver(h.form.get(), QPoint(2, h.form->height() - 2));
    QCOMPARE(pointer.mousePointer(), int(MousePointer::Default));
    // The move onto a button first makes the pointer Custom, so the list is seen turning it back
    // to Default.
    moveOver(h.button("PushButton1"), QPoint(3, 3));
    moveOver(h.listWidget()->viewport(), QPoint(3, 3));
    QCOMPARE(pointer.mousePointer(), int(MousePointer::Default));

    // Busy stays busy wherever the mouse goes.
    pointer.setMousePointer(MousePointer::Busy);
    moveOver(h.button("PushButton2"), QPoint(3, 3));
    moveOver(h.form.get(), QPoint(2, h.form->height() - 2));
    moveOver(h.listWidget()->viewport(), QPoint(3, 3));
    // Moving over a button, the bare surface and the list leaves Busy in place.
    QCOMPARE(pointer.mousePointer(), int(MousePointer::Busy));
    // Busy shows on the form as Qt's wait cursor.
    QCOMPARE(h.form->cursor().shape(), Qt::WaitCursor);
}

void Form1Test::closingEndsTheProgram()
{
    Harness h;
    h.form->show();
    h.form->close();
    // endings counts requests to end the program; closing the shown window makes exactly one.
    QCOMPARE(h.endings, 1);
}

void Form1Test::stopEndsTheRunAndKeepsTheWindow()
{
    Harness h;
    // The second address holds "%p", which any arg-style formatting of the progress text would
    // alter; its page never completes, so the run keeps waiting on it.
    h.fill({u"http://a/"_s, u"http://b/%p/"_s, u"http://c/"_s});
    for (const QString& address : h.items()) {
        FakeBrowser::Page page;
        page.body = u"<p>x</p>"_s;
        page.neverCompletes = address == u"http://b/%p/"_s;
        h.loading.pages.insert(address, page);
    }
    QTemporaryDir folder;
    const QString output = folder.filePath(u"out.html"_s);
    h.dialog.answers = {output};
    // The first box answer is No, declining to save the part joined so far.
    h.boxes.answers = {false};
    QPushButton* start = h.button("PushButton2");
    QPushButton* stop = h.button("stopButton");
    auto* progressBar = h.form->findChild<QProgressBar*>(u"ProgressBar1"_s);
    QVERIFY(!stop->isEnabled());
    QString shownAtStop;
    // duringWait runs at each of the run's waits but acts only while the progress text begins with
    // "Page 2", that is while the second page is loading.
    h.events.duringWait = [&] {
        if (!progressBar->text().startsWith(u"Page 2"_s))
            return;
        // A press of Start Joining now would do nothing: it cannot be pressed.
        QVERIFY(!start->isEnabled() && stop->isEnabled());
        shownAtStop = progressBar->text();
        stop->click();
    };
    start->click();
    // The bar shows the address as it stands, %-signs and all.
    QCOMPARE(shownAtStop, u"Page 2 of 3: http://b/%p/"_s);
    QCOMPARE(h.boxes.texts(), QStringList{u"Save the page joined so far?"_s});
    // With the save declined, no output file is written.
    QVERIFY(!QFile::exists(output));
    QVERIFY(start->isEnabled() && !stop->isEnabled());
    // After the stop the progress text is hidden, Start Joining is enabled again, and the program
    // keeps running.
    QVERIFY(!progressBar->isTextVisible());
    QCOMPARE(h.endings, 0);
}

// Every button, option and key of the list, with an empty list, with items but none selected, while a
// join runs and after it: each works or says why, and none ends the program. While a join runs, what
// would open a box of its own under the run's waits, or change what the run was started with, waits.
void Form1Test::everyControlInEveryState()
{
    Harness h;
    // Sign-in returns an empty set of cookies at once instead of opening a window.
    h.signInWindow = [](const QString&, const QString&) { return Cookies{}; };
    // These controls must be disabled while a join runs and enabled again after it.
    const QStringList idleOnly = {u"PushButton1"_s,    u"PushButton2"_s,     u"PushButton3"_s,     u"PushButton6"_s,
                                  u"PushButton7"_s,    u"signInButton"_s,    u"linkPagesOption"_s, u"contentsOption"_s,
                                  u"mainOnlyOption"_s, u"pageStylesOption"_s, u"loadingButton"_s,
                                  u"updateBookButton"_s};
    // Each box, dialog and question is answered as a person who cancels.
    const auto pressEveryControl = [&](const QStringList& leftAlone) {
        // Every enabled button, check box and option under the form is pressed unless its name is
        // in leftAlone. The cancelling answers are set again before each press, since one press
        // may use them up.
        for (QAbstractButton* control : h.form->findChildren<QAbstractButton*>()) {
            if (!control->isEnabled() || leftAlone.contains(control->objectName()))
                continue;
            h.input.answers = {QString()};
            h.dialog.answers = {std::nullopt};
            h.boxes.answers = {false};
            control->click();
            // Checkable controls are clicked twice so each option ends as it started.
            if (control->isCheckable())
                control->click();
        }
        h.listWidget()->setFocus();
        QTest::keyClick(h.listWidget(), Qt::Key_Delete);
        QTest::mouseDClick(h.listWidget()->viewport(), Qt::LeftButton);
        QCOMPARE(h.endings, 0);
    };
    // The first pass runs with an empty list.
    pressEveryControl({});
    h.form->urlList().clear();
    // The second pass runs with items but no selection, which the comparison below confirms.
    h.fill({u"http://a/"_s, u"http://b/"_s, u"http://c/"_s});
    h.listWidget()->clearSelection();
    QCOMPARE(h.form->urlList().selectedItem(), NoListItem);
    pressEveryControl({});

    h.fill({u"http://a/"_s, u"http://b/"_s});
    for (const QString& address : h.items()) {
        FakeBrowser::Page page;
        page.body = u"<p>x</p>"_s;
        // Each page completes only after 20 polls, so the run waits many times and duringWait gets
        // its chance.
        page.pollsUntilComplete = 20;
        h.loading.pages.insert(address, page);
    }
    QTemporaryDir folder;
    h.dialog.answers = {folder.filePath(u"out.html"_s)};
    bool pressedDuringRun = false;
    // The hook acts only on the first wait; the nested presses would otherwise start it again at
    // every later wait.
    h.events.duringWait = [&] {
        if (pressedDuringRun)
            return;
        pressedDuringRun = true;
        for (const QString& name : idleOnly)
            QVERIFY2(!h.form->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        QVERIFY(h.button("stopButton")->isEnabled());
        // Stop is left alone so the run can finish normally.
        pressEveryControl({u"stopButton"_s});
    };
    // No box answers are scripted for the run itself.
    h.boxes.answers = {};
    h.button("PushButton2")->click();
    QVERIFY(pressedDuringRun);
    for (const QString& name : idleOnly)
        QVERIFY2(h.form->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
    // The hook is removed before the last pass so later waits do not press controls again.
    h.events.duringWait = {};
    pressEveryControl({});
}

// An empty list says so; a cancelled save dialog changes nothing.
void Form1Test::startJoiningAsksForTheFileFirst()
{
    Harness h;
    // With an empty list, the message is shown before any save dialog is opened.
    h.button("PushButton2")->click();
    QCOMPARE(h.boxes.texts(), QStringList{u"No files added."_s});
    QCOMPARE(h.boxes.shown.first().icon, MessageIcon::None);
    QCOMPARE(h.boxes.shown.first().caption, u"Quiltpage"_s);
    QVERIFY(h.dialog.shown.isEmpty());

    h.fill({u"http://a/"_s});
    h.boxes.shown.clear();
    // A std::nullopt answer stands for a cancelled save dialog.
    h.dialog.answers = {std::nullopt};
    h.button("PushButton2")->click();
    QCOMPARE(h.dialog.shown.size(), 1);
    QVERIFY(h.dialog.shown.first().save);
    QCOMPARE(h.dialog.shown.first().fileName, QString());
    // The filter is given as description|pattern pairs, one pair each for HTML, PDF and EPUB.
    QCOMPARE(h.dialog.shown.first().filter, u"HTML (*.html)|*.html|PDF (*.pdf)|*.pdf|EPUB (*.epub)|*.epub|"_s);
    QVERIFY(h.boxes.shown.isEmpty());
    // A cancelled dialog hands out no browser view and leaves the pointer at Default.
    QCOMPARE(h.loading.handedOut(), size_t(0));
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
}

// An output in a folder that does not exist is said once, before any page loads.
void Form1Test::anOutputThatCannotBeWrittenIsFoundFirst()
{
    Harness h;
    h.fill({u"http://a/"_s, u"http://b/"_s});
    // The folder in this path does not exist, so the output cannot be created.
    h.dialog.answers = {u"/no/such/folder/out.html"_s};
    h.button("PushButton2")->click();
    QCOMPARE(h.boxes.shown.size(), 1);
    QVERIFY2(h.boxes.shown.first().text.contains(u"/no/such/folder/out.html"_s),
             qPrintable(h.boxes.texts().join(u'|')));
    // The box is an error report, which names a line, rather than a plain message.
    QVERIFY(h.boxes.shown.first().text.contains(u"at line 109"_s));
    // The failure is found before any page loads, and Start Joining stays usable.
    QCOMPARE(h.loading.handedOut(), size_t(0));
    QVERIFY(h.button("PushButton2")->isEnabled());
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because
// Form1Test is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(Form1Test)
#include "tst_form1.moc"

// Loading… keeps how politely pages load; Update Book… writes a joined file again from its kept
// pages, loading only the one that changed.
void Form1Test::loadingOptionsAndBookUpdates()
{
    // The book cache is cleared so pages kept by earlier runs in the same process cannot make the
    // first update succeed.
    BookCache::clear();
    Harness h;
    // showDialog stands in for running the Loading dialog: it sets the three fields, accepts the
    // dialog and returns Accepted.
    h.showDialog = [](QDialog& dialog) {
        dialog.findChild<QSpinBox*>(u"perHost"_s)->setValue(3);
        dialog.findChild<QDoubleSpinBox*>(u"hostWait"_s)->setValue(1.5);
        dialog.findChild<QCheckBox*>(u"robots"_s)->setChecked(true);
        dialog.accept();
        return int(QDialog::Accepted);
    };
    h.button("loadingButton")->click();
    // The three values are stored under keys in the program's section: 3 pages at once, a
    // 1.5-second pause, and "1" for heeding robots.txt.
    QCOMPARE(h.settings.values.value(u"Quiltpage/PagesAtOnceFromOneSite"_s), u"3"_s);
    QCOMPARE(h.settings.values.value(u"Quiltpage/PauseBetweenRequests"_s), u"1.5"_s);
    QCOMPARE(h.settings.values.value(u"Quiltpage/HeedRobotsTxt"_s), u"1"_s);

    QTemporaryDir folder;
    const QString book = folder.filePath(u"book.html"_s);
    h.dialog.answers = {book};
    // Before any join has written it, the book has no kept pages and the update says so.
    h.button("updateBookButton")->click();
    QVERIFY(h.boxes.texts().value(0).startsWith(u"The pages of book.html are not kept here"_s));

    h.fill({u"http://a/1"_s, u"http://a/2"_s});
    for (const QString& address : h.items()) {
        // operator[] creates each page entry, and both pages get the same etag.
        FakeBrowser::Page& page = h.loading.pages[address];
        page.body = u"<p>"_s + address + u"</p>"_s;
        page.answer.etag = u"\"1\""_s;
    }
    h.dialog.answers = {book};
    h.boxes.shown.clear();
    // The first join writes the book and keeps its pages.
    h.button("PushButton2")->click();
    QCOMPARE(h.boxes.texts(), QStringList{u"Done."_s});
    // Page 2 gets a new body and a new etag; page 1 stays the same.
    h.loading.pages[u"http://a/2"_s].body = u"<p>changed</p>"_s;
    h.loading.pages[u"http://a/2"_s].answer.etag = u"\"2\""_s;
    // Clearing the list shows that the update works from the book's kept pages, not from the list.
    h.form->urlList().clear(); // the book keeps its own pages
    // Views handed out before the update are skipped, so only the update's own loads are compared.
    const size_t viewsBefore = h.loading.handedOut();
    h.dialog.answers = {book};
    h.boxes.shown.clear();
    h.button("updateBookButton")->click();
    QCOMPARE(h.boxes.texts(), QStringList{u"Done. Joined 2 pages (1 unchanged, 1 updated)."_s});
    QStringList loaded;
    for (size_t i = viewsBefore; i < h.loading.handedOut(); ++i)
        loaded += h.loading.view(i).navigations;
    // robots.txt is requested first because heeding it was switched on; of the two pages, only the
    // changed one is navigated.
    QCOMPARE(loaded, QStringList({u"http://a/robots.txt"_s, u"http://a/2"_s}));
    // The rewritten book holds the kept page 1 followed by the new body of page 2.
    QVERIFY(readFile(book).contains("<p>http://a/1</p><p>changed</p>"));
}
