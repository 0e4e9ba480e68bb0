/*
 * Drives JoinRun end to end against scripted fakes: a URL list whose calls can be made to fail by
 * count, fake browser views, recorders for progress and the pointer, a scripted event queue and
 * scripted message boxes. Each test builds a Run, which wires these into one JoinRun, adds pages,
 * calls start() and then compares the saved file, the views' navigations and calls, the progress
 * values and texts, and the boxes shown. Error-report boxes are told apart from plain messages by
 * their caption, and the reported line and description are parsed out of each as it is shown.
 * Later tests cover host pacing, server retry waits, the book cache and site checks.
 */
#include "guard/errorreport.h"
#include "join/bookcache.h"
#include "join/boxesjoinreport.h"
#include "join/joinrun.h"
#include "join/serverwaits.h"
#include "output/htmlwriter.h"
#include "output/outputkinds.h"
#include "platform/failure.h"
#include "platform/pointer.h"
#include "support/fakebrowser.h"
#include "support/files.h"
#include "support/joinedfile.h"
#include "support/recorders.h"
#include "support/scriptedboxes.h"
#include "support/texts.h"
#include "urllist/stringlistitems.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The URL list, with calls that can be made to fail by their number.
class ScriptedList final : public ListItems
{
public:
    // Each call is counted by check() before the list is read, so a key such as count#2 in failing
    // makes the second call throw instead of answering.
    int count() const override
    {
        check(u"count"_s);
        return m_items.count();
    }
    // Counted and made to fail under its own name, separately from count(): text#1 is the first
    // text() call, whatever count() has done.
    QString text(int position) const override
    {
        check(u"text"_s);
        return m_items.text(position);
    }
    // The edits are never checked, so tests that change the list during a run cannot make those
    // changes throw.
    void setText(int position, const QString& text) override { m_items.setText(position, text); }
    void add(const QString& text) override { m_items.add(text); }
    void insert(int position, const QString& text) override { m_items.insert(position, text); }
    void remove(int position) override { m_items.remove(position); }
    void clear() override { m_items.clear(); }

    QSet<QString> failing; // "count#2": the second call of count() fails

private:
    // The counter is incremented before the key is built, so the first call is #1. With failing =
    // {count#2}, the first count() builds count#1 and passes, and the second builds count#2 and
    // throws Failure::InvalidArgument.
    void check(const QString& call) const
    {
        const QString key = call + u'#' + QString::number(++m_calls[call]);
        if (failing.contains(key))
            throw Failure(Failure::InvalidArgument, u"list failed at "_s + key);
    }
    StringListItems m_items;
    // Mutable so the const count() and text() can bump it. The counts are never reset, so a second
    // start() on the same Run continues the numbering.
    mutable QHash<QString, int> m_calls;
};

// The run's report as a window gives it, with the notes and pictures kept that a window leaves
// unsaid kept here.
struct WindowReport final : JoinReport
{
    // The box report gets a callback that ignores its bool. Busy, stoppable, keepStopped and ended
    // go through to it, while notes and kept pictures are recorded as strings for the tests to
    // compare.
    WindowReport(MessageBoxes& boxes, PointerSurface& pointer) : window(boxes, pointer, [](bool) {}) {}
    void busy(bool busy) override { window.busy(busy); }
    void stoppable(bool stoppable) override { window.stoppable(stoppable); }
    void noted(const QString& page, const QString& note) override { notes.append(page + u": "_s + note); }
    void pictureKept(const QString& page, const QString& picture, const QString& why) override
    {
        pictures.append(page + u" | "_s + picture + u" | "_s + why);
    }
    // The answer to keep the pages joined before a stop comes from the box report, and so from the
    // scripted boxes' answers.
    bool keepStopped(int joined) override { return window.keepStopped(joined); }
    void ended(const JoinSummary& summary) override { window.ended(summary); }

    BoxesJoinReport window;
    QStringList notes;    // "page: note"
    QStringList pictures; // "page | picture | why"
};

// Members are initialised in declaration order: list, views, events, progress and report exist
// before join is built from them, boxes and pointer before report, and folder before output.
struct Run
{
    ScriptedList list;
    FakeLoadingViews loadingViews;
    // A reference taken at construction into the views; tests that set pages or read calls on it
    // see the first view only.
    FakeBrowser& loading = loadingViews.view(0); // the first view, the only one of one-at-a-time runs
    RecordingProgress progress;
    RecordingPointer pointer;
    ScriptedEventQueue events;
    ScriptedMessageBoxes boxes;
    WindowReport report{boxes, pointer};
    QTemporaryDir folder;
    // The default output lies in the temporary folder; tests may point it elsewhere before
    // start(), and saved() reads whatever it names then.
    QString output = folder.filePath(u"joined.html"_s);
    // A page's time limit only ends pages that never complete: none that completes may reach it.
    JoinRun join;
    // Filled by the whileShown hook, one entry per error-report box in the order shown, alongside
    // reportedDescriptions.
    QList<int> reportedLines;
    QStringList reportedDescriptions;

    JoinOptions options;
    OutputKind kind = OutputKind::Html;

    // views sets how many loading views a run may use, pageTimeout the limit for each page, and
    // booksFolder, passed through to the services, stays empty unless a test uses the book cache.
    // The 1 ms poll interval keeps waits short.
    explicit Run(int views = 1, std::chrono::milliseconds pageTimeout = std::chrono::minutes(10),
                 const QString& booksFolder = {})
        : join(JoinServices{list, loadingViews.factory(), events, progress, report, booksFolder}),
          options{.pageTimeout = pageTimeout, .pollInterval = std::chrono::milliseconds(1), .loadingViews = views}
    {
        boxes.whileShown = [this](const ScriptedMessageBoxes::Shown& box) {
            // Only error-report boxes are parsed; plain messages stay in boxes.shown for
            // plainMessages().
            if (box.caption != ErrorReport::caption())
                return;
            const qsizetype at = box.text.indexOf(u"at line "_s);
            reportedLines.append(box.text.mid(at + 8, box.text.indexOf(u'\r', at) - at - 8).toInt());
            // The description is taken as the text before the first CRLF.
            reportedDescriptions.append(box.text.left(box.text.indexOf(u"\r\n"_s)));
        };
    }

    // Every address goes into the list in order, duplicates included, but a page is made only when
    // none exists yet, with a body naming its address. A page that is already set up is left as it
    // is.
    void addPages(const QStringList& addresses)
    {
        for (const QString& address : addresses) {
            list.add(address);
            if (!loading.pages.contains(address)) {
                FakeBrowser::Page page;
                page.body = u"<p>"_s + address + u"</p>"_s;
                loading.pages.insert(address, page);
            }
        }
    }
    // Runs the join into the output, a file of its kind.
    void start()
    {
        // The guard reports through the scripted boxes, which is how failures reach the whileShown
        // hook.
        StepGuard guard = ErrorReport::guardFor(u"PushButton2_Click"_s, boxes);
        // A fresh writer of the run's kind is made for each start, printing through the fake
        // views' printer, with en as the fallback language.
        const std::unique_ptr<OutputWriter> writer =
            makeWriter(kind, {.printer = loadingViews.printerFactory(), .fallbackLanguage = u"en"_s});
        join.run(guard, output, *writer, options);
    }
    // Tests expect the text (no file) here when the output does not exist.
    QByteArray saved() const { return readFile(output); }
    // Every box whose caption is not the error report's, in the order shown.
    QStringList plainMessages() const
    {
        QStringList result;
        for (const auto& box : boxes.shown)
            if (box.caption != ErrorReport::caption())
                result.append(box.text);
        return result;
    }
};

// Wraps an expected body in the document the HTML output is expected to save: joinedHead in the
// head and a trailing CRLF. Every HTML comparison goes through it.
QByteArray page(const QByteArray& body)
{
    return "<html><head>" + joinedHead + "</head><body>" + body + "</body></html>\r\n";
}

} // namespace

// QTest runs each slot, and each _data slot feeds rows to the slot of the same name.
class JoinRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinsEveryPageInListOrder();
    void progressCountsTheItemBeingLoaded();
    void secondRunHoldsOnlyItsOwnPages();
    void failures_data();
    void failures();
    void waitsAreBoundedAndTakeThePageAsItStands_data();
    void waitsAreBoundedAndTakeThePageAsItStands();
    void waitsServeTheEventQueue();
    void aShrunkListEndsTheRunQuietly();
    void secondStartDuringARunDoesNotNest();
    void anUnwritableOutputIsFoundFirst();
    void loadsAheadInViewsOfItsOwn();
    void oneViewLoadsOnePageAtATime();
    void editsDuringTheRunKeepEachStepToItsOwnItem_data();
    void editsDuringTheRunKeepEachStepToItsOwnItem();
    void aPageLoadedAheadThatFailsIsReportedAtItsStep();
    void aPageLoadedAheadPastItsLimitIsTakenAtItsTurn();
    void aRunThatJoinedNoPageKeepsTheFile();
    void selfContainedReadsThePicturesToo();
    void printsAPdfOfTheParts();
    void stopEndsTheRunAtItsStep_data();
    void stopEndsTheRunAtItsStep();
    void loadsPolitelyFromEachHost();
    void aServerThatAsksToWaitIsAskedAgainAfterTheWait();
    void serverWaits();
    void aBookCacheKeepsEveryPartOfARead();
    void aRunGoesOnFromTheCache();
    void aSiteCheckIsWaitedForAndNeverJoined();
};

// A repeated address is navigated to again rather than reused, and a page that needs three polls
// is still joined in its place. The pointer goes busy once and back to default once.
void JoinRunTest::joinsEveryPageInListOrder()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/", "http://a/"}));
    run.loading.pages[u"http://b/"_s].pollsUntilComplete = 3;
    run.start();
    QCOMPARE(run.loading.navigations, texts({"http://a/", "http://b/", "http://a/"}));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://b/</p><p>http://a/</p>"));
    QCOMPARE(run.plainMessages(), QStringList{u"Done."_s});
    QCOMPARE(run.pointer.values, QList<int>({MousePointer::Busy, MousePointer::Default}));
    QVERIFY(run.reportedLines.isEmpty());
}

// Progress is set as each item starts loading: with three items the values are 33.3, 66.7 and 100,
// then 0 when the run ends. The text moves on to writing and then is cleared.
void JoinRunTest::progressCountsTheItemBeingLoaded()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/", "http://c/"}));
    run.start();
    QCOMPARE(run.progress.values, QList<double>({1.0 / 3.0 * 100.0, 2.0 / 3.0 * 100.0, 100.0, 0.0}));
    QCOMPARE(run.progress.texts, QStringList({u"Page 1 of 3: http://a/"_s, u"Page 2 of 3: http://b/"_s,
                                              u"Page 3 of 3: http://c/"_s, u"Writing\u2026"_s, QString()}));
    QCOMPARE(JoinRun::progressValue(1, 1), 100.0);
}

// The list is cleared between the two runs, so the second file must hold only the second run's
// page.
void JoinRunTest::secondRunHoldsOnlyItsOwnPages()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.start();
    run.list.clear();
    run.addPages(texts({"http://b/"}));
    run.start();
    QCOMPARE(run.saved(), page("<p>http://b/</p>"));
    // Once saved, the pages are let go of: nothing but the page itself holds their markup.
    const QString markup = run.loading.pages.take(u"http://b/"_s).body;
    QVERIFY(markup.isDetached());
}

// Each row makes one call fail once over a two-item run, through the list's failing set or the
// view's failNext. The lines are the numbers the error boxes name, compared as they are.
void JoinRunTest::failures_data()
{
    QTest::addColumn<QString>("view");     // "loading" or "list"
    QTest::addColumn<QString>("call");     // the call that fails once
    QTest::addColumn<QList<int>>("lines"); // the lines reported
    QTest::addColumn<QByteArray>("body");  // what the saved page's body holds, or "(no file)"
    QTest::addColumn<QStringList>("messages");
    const QStringList done{u"Done."_s};
    const QStringList oneFailed{u"Joined 1 of 2 pages; 1 failed."_s};
    // The very first count() fails, so no step runs, nothing is joined and no file is written.
    QTest::addRow("count at 126 leaves no pass of the loop")
        << u"list"_s << u"count#1"_s << QList<int>{126} << QByteArray("(no file)")
        << QStringList{u"No page was joined, so nothing was saved."_s};
    // The count before the second step fails. The run ends there with the first page saved and a
    // plain Done.
    QTest::addRow("count at 126 of a later step ends the loop there")
        << u"list"_s << u"count#2"_s << QList<int>{126} << QByteArray("<p>http://a/</p>") << done;
    // The first navigate fails: two lines are reported for that item, it is left out, and the
    // second still joins.
    QTest::addRow("navigate at 132: the view's document cannot be read")
        << u"loading"_s << u"navigate"_s << QList<int>({132, 138}) << QByteArray("<p>http://b/</p>") << oneFailed;
    // A failing readyState is reported, yet both pages are joined.
    QTest::addRow("wait test at 134") << u"loading"_s << u"readyState"_s << QList<int>{134}
                                      << QByteArray("<p>http://a/</p><p>http://b/</p>") << done;
    // A failing read leaves out the first item's body only.
    QTest::addRow("body at 138 appends nothing for that item")
        << u"loading"_s << u"read"_s << QList<int>{138} << QByteArray("<p>http://b/</p>") << oneFailed;
}

// Whatever single call fails, the pointer must be back to default and progress reset to 0 at the
// end.
void JoinRunTest::failures()
{
    QFETCH(QString, view);
    QFETCH(QString, call);
    QFETCH(QList<int>, lines);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    Run run;
    run.addPages(texts({"http://a/", "http://b/"}));
    if (view == u"list"_s)
        run.list.failing.insert(call);
    else
        run.loading.failNext.insert(call, u"loading view failed"_s);
    run.start();
    QCOMPARE(run.reportedLines, lines);
    const QByteArray saved = run.saved();
    QCOMPARE(saved, body == "(no file)" ? body : page(body));
    QCOMPARE(run.plainMessages(), messages);
    QCOMPARE(run.pointer.mousePointer(), int(MousePointer::Default));
    QCOMPARE(run.progress.value(), 0.0);
}

void JoinRunTest::waitsAreBoundedAndTakeThePageAsItStands_data()
{
    QTest::addColumn<bool>("completes");
    QTest::addRow("a page that never completes") << false;
    QTest::addRow("a complete page that never settles") << true;
}

void JoinRunTest::waitsAreBoundedAndTakeThePageAsItStands()
{
    QFETCH(bool, completes);
    // A 200 ms limit, shown to the user as 0.2 s in the note. The second page needs no wait, so
    // the run goes on after the slow one.
    Run run(1, std::chrono::milliseconds(200));
    run.addPages(texts({"http://slow/", "http://b/"}));
    (completes ? run.loading.pages[u"http://slow/"_s].neverSettles
               : run.loading.pages[u"http://slow/"_s].neverCompletes) = true;
    run.start();
    // In both rows the slow page is stopped at its limit and taken as it stands. Only a page that
    // never completed gets a note and is named in the final message.
    QVERIFY(run.loading.calls.contains(u"stop"_s));
    QCOMPARE(run.saved(), page("<p>http://slow/</p><p>http://b/</p>"));
    QVERIFY(run.reportedLines.isEmpty());
    // A page that had not finished loading is no failure, but is said apart.
    QCOMPARE(run.report.notes, completes
                                   ? QStringList()
                                   : QStringList{u"http://slow/: taken as it stood after 0.2 s; it had not finished "
                                                 "loading"_s});
    QCOMPARE(run.plainMessages(), QStringList{completes ? u"Done."_s
                                                        : u"Joined 2 of 2 pages (1 taken before it had finished "
                                                          "loading)."_s});
}

// The page needs five polls to complete, and the run waits on the event queue once for each of
// them, so other events keep being served while it loads.
void JoinRunTest::waitsServeTheEventQueue()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 5;
    run.start();
    QCOMPARE(run.events.waits, 5);
}

// While the first page loads, the second item is removed. The run reads the list afresh at each
// step, so step two finds the old third item and step three finds none and ends without a report.
void JoinRunTest::aShrunkListEndsTheRunQuietly()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/", "http://c/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 1;
    run.events.duringWait = [&run] {
        // The count check makes the removal happen once. Because it calls count(), it also
        // advances the list's call counter.
        if (run.loading.current() == u"http://a/"_s && run.list.count() == 3)
            run.list.remove(1);
    };
    run.start();
    // The second step finds the list's last item, and the third none.
    QCOMPARE(run.loading.navigations, texts({"http://a/", "http://c/"}));
    QVERIFY(run.reportedLines.isEmpty());
    // Progress follows the count at each step: 1 of 3 gives 33.3, then 2 of 2 gives 100, then the
    // reset to 0.
    QCOMPARE(run.progress.values, QList<double>({1.0 / 3.0 * 100.0, 100.0, 0.0}));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://c/</p>"));
    QCOMPARE(run.plainMessages(), QStringList{u"Done."_s});
}

// A start made from inside a wait while the run is going is ignored. No nested file appears, and
// the outer run finishes normally.
void JoinRunTest::secondStartDuringARunDoesNotNest()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 2;
    int nestedStarts = 0;
    HtmlWriter nestedWriter;
    run.events.duringWait = [&] {
        // The post-increment lets only the first wait try the nested start.
        if (run.join.isRunning() && nestedStarts++ == 0) {
            StepGuard nested = ErrorReport::guardFor(u"PushButton2_Click"_s, run.boxes);
            run.join.run(nested, run.folder.filePath(u"nested.html"_s), nestedWriter, run.options);
        }
    };
    run.start();
    QVERIFY(!QFile::exists(run.folder.filePath(u"nested.html"_s)));
    QCOMPARE(run.saved(), page("<p>http://a/</p>"));
    QVERIFY(!run.join.isRunning());
}

// An output that cannot be written is said once, before any page loads.
void JoinRunTest::anUnwritableOutputIsFoundFirst()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.output = run.folder.filePath(u"missing-folder/joined.html"_s);
    run.start();
    // The unwritable output is reported once, before any navigation, with its path in the
    // description, and no plain message follows.
    QCOMPARE(run.reportedLines, QList<int>({109}));
    QVERIFY(run.reportedDescriptions.first().contains(run.output));
    QVERIFY(run.plainMessages().isEmpty());
    QVERIFY(run.loading.navigations.isEmpty());
    QCOMPARE(run.pointer.mousePointer(), int(MousePointer::Default));
}

// Every address navigated to, by any of the run's views.
QStringList allNavigations(Run& run)
{
    QStringList navigations;
    for (size_t i = 0; i < run.loadingViews.handedOut(); ++i)
        navigations += run.loadingViews.view(i).navigations;
    // Sorted, so callers compare the set of loads whatever view made them and in whatever order.
    navigations.sort();
    return navigations;
}

void JoinRunTest::loadsAheadInViewsOfItsOwn()
{
    // Four views. Every page needs two polls, so loads ahead are still under way at the first
    // wait.
    Run run(4);
    const QStringList addresses = texts({"http://a/", "http://b/", "http://c/", "http://d/", "http://e/", "http://a/"});
    run.addPages(addresses);
    for (FakeBrowser::Page& page : run.loadingViews.pages)
        page.pollsUntilComplete = 2;
    QStringList requestedDuringTheFirstStep;
    // Snapshot of what had been requested by the first wait: the first four items, one per view.
    run.events.duringWait = [&] {
        if (requestedDuringTheFirstStep.isEmpty())
            requestedDuringTheFirstStep = allNavigations(run);
    };
    run.start();
    QCOMPARE(requestedDuringTheFirstStep, texts({"http://a/", "http://b/", "http://c/", "http://d/"}));
    // Each position gets a load of its own, and the pages are joined in list order.
    QCOMPARE(allNavigations(run),
             texts({"http://a/", "http://a/", "http://b/", "http://c/", "http://d/", "http://e/"}));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://b/</p><p>http://c/</p><p>http://d/</p><p>http://e/</p>"
                               "<p>http://a/</p>"));
    // Six steps plus the final reset give seven values, the first being 1 of 6.
    QCOMPARE(run.progress.values.size(), 7);
    QCOMPARE(run.progress.values.first(), 1.0 / 6.0 * 100.0);
    QVERIFY(run.reportedLines.isEmpty());
    // The views were made once, reused, and are closed.
    QCOMPARE(run.loadingViews.handedOut(), size_t(4));
    QCOMPARE(run.loadingViews.open(), 0);
}

void JoinRunTest::oneViewLoadsOnePageAtATime()
{
    // With a single view there is no loading ahead. Each item runs the same sequence of calls in
    // turn, so the whole record is that sequence twice.
    Run run(1);
    run.addPages(texts({"http://a/", "http://b/"}));
    for (FakeBrowser::Page& page : run.loadingViews.pages)
        page.pollsUntilComplete = 1;
    run.start();
    const QStringList oneItem = texts({"navigate", "readyState", "readyState", "isSettled", "challenge", "readyState", "read", "readyState"});
    QCOMPARE(run.loading.calls, oneItem + oneItem);
    QCOMPARE(run.loadingViews.handedOut(), size_t(1));
    QCOMPARE(run.loadingViews.open(), 0);
}

void JoinRunTest::editsDuringTheRunKeepEachStepToItsOwnItem_data()
{
    // Positions here count from one: setText(3, ...) replaces the third item and remove(2) drops
    // the second, as the expected bodies show.
    QTest::addColumn<QString>("edit"); // made while the first item's page loads
    QTest::addColumn<QByteArray>("joined");
    QTest::addColumn<QList<int>>("lines");
    QTest::addRow("an item changed") << u"change"_s
                                     << QByteArray("<p>http://a/</p><p>http://b/</p><p>http://x/</p><p>http://d/</p>")
                                     << QList<int>{};
    QTest::addRow("two items swapped") << u"swap"_s
                                       << QByteArray("<p>http://a/</p><p>http://c/</p><p>http://b/</p><p>http://d/</p>")
                                       << QList<int>{};
    QTest::addRow("an item removed") << u"remove"_s << QByteArray("<p>http://a/</p><p>http://c/</p><p>http://d/</p>")
                                     << QList<int>{};
    QTest::addRow("the list cleared") << u"clear"_s << QByteArray("<p>http://a/</p>") << QList<int>{};
    QTest::addRow("an item added") << u"add"_s
                                   << QByteArray("<p>http://a/</p><p>http://b/</p><p>http://c/</p><p>http://d/</p>"
                                                 "<p>http://x/</p>")
                                   << QList<int>{};
}

void JoinRunTest::editsDuringTheRunKeepEachStepToItsOwnItem()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, joined);
    QFETCH(QList<int>, lines);
    Run run(4);
    run.addPages(texts({"http://a/", "http://b/", "http://c/", "http://d/"}));
    // The page for the new address is prepared up front, so any edit that brings it in can load
    // it.
    run.loadingViews.pages[u"http://x/"_s].body = u"<p>http://x/</p>"_s;
    run.loadingViews.pages[u"http://a/"_s].pollsUntilComplete = 1;
    bool edited = false;
    run.events.duringWait = [&] {
        // exchange returns the old flag, so only the first wait, while the first page loads, makes
        // the edit.
        if (std::exchange(edited, true))
            return;
        if (edit == u"change"_s) {
            run.list.setText(3, u"http://x/"_s);
        } else if (edit == u"swap"_s) {
            const QString second = run.list.text(2);
            run.list.setText(2, run.list.text(3));
            run.list.setText(3, second);
        } else if (edit == u"remove"_s) {
            run.list.remove(2);
        } else if (edit == u"add"_s) {
            run.list.add(u"http://x/"_s);
        } else {
            run.list.clear();
        }
    };
    run.start();
    QCOMPARE(run.saved(), page(joined));
    QCOMPARE(run.reportedLines, lines);
    // A page loaded ahead for what an item no longer holds is never read: only the joined ones are.
    qsizetype reads = 0;
    for (size_t i = 0; i < run.loadingViews.handedOut(); ++i)
        reads += run.loadingViews.view(i).calls.count(u"read"_s);
    QCOMPARE(reads, joined.count("<p>"));
    QCOMPARE(run.loadingViews.open(), 0);
}

// The second page is loaded ahead and fails while the first is still polling. Its error is
// reported only when its own step comes, with the run going on to the third.
void JoinRunTest::aPageLoadedAheadThatFailsIsReportedAtItsStep()
{
    Run run(4);
    run.addPages(texts({"http://a/", "http://b/", "http://c/"}));
    run.loadingViews.pages[u"http://a/"_s].pollsUntilComplete = 2;
    run.loadingViews.pages[u"http://b/"_s].loadError = u"b could not be loaded"_s;
    run.start();
    QCOMPARE(run.reportedLines, QList<int>{138});
    QCOMPARE(run.reportedDescriptions, QStringList{u"b could not be loaded"_s});
    QCOMPARE(run.boxes.texts().last(), u"Joined 2 of 3 pages; 1 failed."_s);
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://c/</p>"));
}

// Both loads fail. An existing file at the output is left as it was, and the run says nothing was
// saved.
void JoinRunTest::aRunThatJoinedNoPageKeepsTheFile()
{
    Run run(2);
    run.addPages(texts({"http://a/", "http://b/"}));
    run.loadingViews.pages[u"http://a/"_s].loadError = u"a could not be loaded"_s;
    run.loadingViews.pages[u"http://b/"_s].loadError = u"b could not be loaded"_s;
    writeFile(run.output, "kept");
    run.start();
    QCOMPARE(run.reportedLines, QList<int>({138, 138}));
    QCOMPARE(run.plainMessages(), QStringList{u"No page was joined, so nothing was saved."_s});
    QCOMPARE(run.saved(), QByteArray("kept"));
}

void JoinRunTest::aPageLoadedAheadPastItsLimitIsTakenAtItsTurn()
{
    // Each wait moves the fake clock 400 ms, more than the 300 ms page limit.
    Run run(4, std::chrono::milliseconds(300));
    run.addPages(texts({"http://a/", "http://b/"}));
    run.loadingViews.pages[u"http://a/"_s].pollsUntilComplete = 1;
    run.loadingViews.pages[u"http://b/"_s].neverCompletes = true;
    // The first page takes longer than the second page's whole limit.
    run.events.duringWait = [&run] { run.events.clock += std::chrono::milliseconds(400); };
    run.start();
    // The second page was loaded ahead in the second view. By its turn its time has passed, so it
    // is stopped there without a wait and taken as it stands.
    QCOMPARE(run.events.waits, 1); // at b's turn its time is up: no wait, it is stopped at once
    QVERIFY(run.loadingViews.view(1).calls.contains(u"stop"_s));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://b/</p>"));
    QVERIFY(run.reportedLines.isEmpty());
}

void JoinRunTest::selfContainedReadsThePicturesToo()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/"}));
    // A picture the page could not show is kept as its address. It must come through pictureKept
    // as page | picture | why, and not as a failure.
    run.loadingViews.pages[u"http://b/"_s].keptPictures = {u"http://b/x.png: the page could not show it"_s};
    run.options.selfContained = true;
    run.options.pictureLimit = 1000;
    run.start();
    QCOMPARE(run.loading.calls.count(u"read"_s), 2);
    QVERIFY(run.loading.lastRead.pictures);
    QCOMPARE(run.report.pictures, QStringList{u"http://b/ | http://b/x.png | the page could not show it"_s});
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://b/</p>"));
    QVERIFY(run.reportedLines.isEmpty()); // a picture kept as an address is no failure
}

void JoinRunTest::printsAPdfOfTheParts()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/"}));
    // An ampersand in the title checks that the printed document escapes it.
    run.loadingViews.pages[u"http://a/"_s].title = u"First & last"_s;
    run.kind = OutputKind::Pdf;
    run.start();
    // The pages were read with their pictures in them, and printed each on sheets of its own, one
    // after the other, into one PDF.
    QVERIFY(run.loading.lastRead.pictures);
    QCOMPARE(run.loadingViews.handedOut(), size_t(1));
    const QStringList printed = run.loadingViews.printer.printed;
    // Two pages give two printed documents, each with only its own body, and the saved file is the
    // PDF.
    QCOMPARE(printed.size(), 2);
    QVERIFY2(printed.at(0).contains(u"<title>First &amp; last</title>"_s), qPrintable(printed.at(0)));
    QVERIFY(printed.at(0).contains(u"<body><p>http://a/</p></body>"_s));
    QVERIFY(printed.at(1).contains(u"<body><p>http://b/</p></body>"_s));
    QVERIFY(run.saved().startsWith("%PDF-"));
    QCOMPARE(run.plainMessages(), QStringList{u"Done."_s});
    QVERIFY(run.progress.texts.contains(u"Printing\u2026"_s));
}

void JoinRunTest::stopEndsTheRunAtItsStep_data()
{
    // save is the answer given to the question asked after the stop; writable says whether the
    // output folder is still there when saving.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("writable");
    QTest::addRow("the pages joined so far saved") << true << true;
    QTest::addRow("nothing saved") << false << true;
    QTest::addRow("saving them fails") << true << false;
}

void JoinRunTest::stopEndsTheRunAtItsStep()
{
    QFETCH(bool, save);
    QFETCH(bool, writable);
    Run run;
    run.addPages(texts({"http://a/", "http://b/", "http://c/", "http://d/", "http://e/", "http://f/"}));
    // The third page never completes, so the run is still waiting on it when the stop comes.
    run.loading.pages[u"http://c/"_s].neverCompletes = true;
    // A folder that goes during the run leaves no place for the file.
    QVERIFY(QDir(run.folder.path()).mkdir(u"going"_s));
    run.output = run.folder.filePath(u"going/joined.html"_s);
    if (writable)
        writeFile(run.output, "old");
    // The stop is made during the third step's wait. In the unwritable row the output folder is
    // removed at the same moment, so the save that follows has nowhere to write.
    run.events.duringWait = [&] {
        if (!run.progress.texts.last().startsWith(u"Page 3 of 6"_s))
            return;
        run.join.stop();
        if (!writable)
            QDir(run.folder.filePath(u"going"_s)).removeRecursively();
    };
    run.boxes.answers = {save};
    run.start();
    // Three outcomes: no file when the folder went, the two joined pages when saved, and the old
    // file untouched when the answer was no.
    QCOMPARE(run.saved(), !writable ? QByteArray("(no file)")
                          : save    ? page("<p>http://a/</p><p>http://b/</p>")
                                    : QByteArray("old"));
    // The page stopped at is no failure; once the file is written, that is done.
    const QStringList ending = !save      ? QStringList()
                               : writable ? QStringList{u"Done."_s}
                                          : QStringList{u"Joined 2 of 2 pages, but the file could not be written: "
                                                        "nothing was saved."_s};
    QCOMPARE(run.plainMessages(), QStringList{u"Save the 2 pages joined so far?"_s} + ending);
    QCOMPARE(run.loading.navigations, texts({"http://a/", "http://b/", "http://c/"}));
    QCOMPARE(run.loading.calls.count(u"read"_s), 2);
    // A failed save is the only error reported; the page stopped at is not one.
    QCOMPARE(run.reportedLines.isEmpty(), writable);
    QCOMPARE(run.pointer.mousePointer(), int(MousePointer::Default));
    QCOMPARE(run.progress.value(), 0.0);
    QVERIFY(!run.join.isRunning());
    if (!writable)
        return;
    // Once the run is over, stop() holds nothing over to the next one.
    run.join.stop();
    run.events.duringWait = {};
    run.loading.pages[u"http://c/"_s].neverCompletes = false;
    run.boxes.shown.clear();
    run.start();
    QCOMPARE(run.plainMessages(), QStringList{u"Done."_s});
}

QTEST_GUILESS_MAIN(JoinRunTest)
#include "tst_joinrun.moc"

namespace {

// Each navigation of the run's views with the time it was made, in the order made.
QList<std::pair<std::chrono::steady_clock::time_point, QString>> timedNavigations(Run& run)
{
    // Pairs each navigation of every handed-out view with the time it was made.
    QList<std::pair<std::chrono::steady_clock::time_point, QString>> timed;
    for (size_t i = 0; i < run.loadingViews.handedOut(); ++i) {
        const FakeBrowser& view = run.loadingViews.view(i);
        for (qsizetype n = 0; n < view.navigations.size(); ++n)
            timed.append({view.navigationTimes.at(n), view.navigations.at(n)});
    }
    // A stable sort by time, so navigations made at the same instant keep view order.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return timed;
}

void timeNavigations(Run& run)
{
    // The first ten views take their navigation times from the event queue's scripted clock. The
    // runs here use at most five views.
    for (size_t i = 0; i < 10; ++i)
        run.loadingViews.view(i).clock = [&run] { return run.events.clock; };
}

} // namespace

void JoinRunTest::loadsPolitelyFromEachHost()
{
    // Five views and three polls per page leave several loads open at once.
    Run run(5);
    run.addPages(texts({"http://a/1", "http://a/2", "http://a/3", "http://b/1", "http://a/4"}));
    for (FakeBrowser::Page& page : run.loadingViews.pages)
        page.pollsUntilComplete = 3;
    QStringList firstWave;
    run.events.duringWait = [&] {
        if (firstWave.isEmpty())
            firstWave = allNavigations(run);
    };
    run.start();
    // Two of host a at once; b's page is loaded ahead all the same.
    QCOMPARE(firstWave, texts({"http://a/1", "http://a/2", "http://b/1"}));
    QCOMPARE(run.saved(), page("<p>http://a/1</p><p>http://a/2</p><p>http://a/3</p><p>http://b/1</p><p>http://a/4</p>"));

    // With a pause between requests, a host is asked once in each pause; another is not held.
    Run paused(5);
    timeNavigations(paused);
    // With a one-second pause per host, the first pages of the two hosts start at the same
    // instant, and the second page of the first host starts at least a second after that host's
    // first.
    paused.options.hostWait = std::chrono::seconds(1);
    paused.addPages(texts({"http://a/1", "http://a/2", "http://b/1"}));
    paused.start();
    QCOMPARE(paused.saved(), page("<p>http://a/1</p><p>http://a/2</p><p>http://b/1</p>"));
    const auto timed = timedNavigations(paused);
    QCOMPARE(timed.size(), 3);
    QCOMPARE(timed.at(0).second, u"http://a/1"_s);
    QCOMPARE(timed.at(1).second, u"http://b/1"_s);
    QCOMPARE(timed.at(1).first, timed.at(0).first);
    QCOMPARE(timed.at(2).second, u"http://a/2"_s);
    QVERIFY(timed.at(2).first - timed.at(0).first >= std::chrono::seconds(1));
}

void JoinRunTest::aServerThatAsksToWaitIsAskedAgainAfterTheWait()
{
    Run run(5);
    timeNavigations(run);
    run.addPages(texts({"http://a/1", "http://a/2", "http://a/3", "http://b/1"}));
    // a/2 is refused twice, b/1's connection drops once; a/3 is refused every time.
    run.loadingViews.pages[u"http://a/2"_s].firstAnswers = {{.status = 429, .retryAfter = u"20"_s},
                                                              {.status = 503}};
    run.loadingViews.pages[u"http://b/1"_s].firstAnswers = {{.dropped = true}};
    run.loadingViews.pages[u"http://a/3"_s].answer = {.status = 429};
    run.start();
    QCOMPARE(run.saved(), page("<p>http://a/1</p><p>http://a/2</p><p>http://b/1</p>"));
    QCOMPARE(run.reportedDescriptions, texts({"Could not load http://a/3: the server answered 429"}));
    const auto timed = timedNavigations(run);
    QStringList a2;
    std::chrono::steady_clock::time_point refused{};
    for (const auto& [at, address] : timed) {
        if (address != u"http://a/2"_s)
            continue;
        // Never asked again before the wait the server asked for (20 s), then after a growing pause.
        if (!a2.isEmpty())
            QVERIFY(at - refused >= (a2.size() == 1 ? std::chrono::seconds(20) : std::chrono::seconds(4)));
        a2.append(address);
        refused = at;
    }
    QCOMPARE(a2.size(), 3);
    // a/3 was asked four times in all, and then failed.
    QCOMPARE(std::count_if(timed.cbegin(), timed.cend(), [](const auto& n) { return n.second == u"http://a/3"_s; }),
             4);
    QVERIFY(run.progress.texts.contains(u"Page 2 of 4: waiting 20 s, the server asked to slow down"_s));
    // b/1, loaded ahead, was asked again ahead of its step.
    QCOMPARE(std::count_if(timed.cbegin(), timed.cend(), [](const auto& n) { return n.second == u"http://b/1"_s; }),
             2);
}

void JoinRunTest::serverWaits()
{
    using std::chrono::seconds;
    // A fixed moment in UTC, so date-form waits give exact seconds.
    const QDateTime now(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
    // A number of seconds is taken as is, and a date as the time left until it, 0 when it has
    // passed. A limit caps the wait. An unreadable or empty value falls back on the attempt
    // number: 2 s at attempt 0, 8 s at attempt 2.
    QCOMPARE(retryDelay(u"20"_s, 0, now), seconds(20));
    QCOMPARE(retryDelay(u"Tue, 01 Dec 2026 10:00:30 GMT"_s, 0, now), seconds(30));
    QCOMPARE(retryDelay(u"Tue, 01 Dec 2026 09:00:00 GMT"_s, 0, now), seconds(0)); // a date gone by
    QCOMPARE(retryDelay(u"3600"_s, 0, now, seconds(30)), seconds(30));           // never past the limit
    QCOMPARE(retryDelay(u"soon"_s, 0, now), seconds(2));
    QCOMPARE(retryDelay({}, 2, now), seconds(8));
    // A 503 and a dropped connection are worth retrying; a 404 is not.
    QVERIFY(asksToRetry({.status = 503}) && asksToRetry({.dropped = true}) && !asksToRetry({.status = 404}));

    // The delay may have a fraction, given in milliseconds: 2.5 becomes 2500 ms.
    QCOMPARE(crawlDelay("User-agent: *\nDisallow: /private\nCrawl-delay: 2.5\n"), std::chrono::milliseconds(2500));
    // Ours before everyone's, whatever the order; another robot's is not ours.
    QCOMPARE(crawlDelay("User-agent: *\nCrawl-delay: 10\n\nUser-Agent: Quiltpage\nCrawl-delay: 1\n"), seconds(1));
    // A group for another agent gives no delay, and a commented-out agent line opens no group.
    QCOMPARE(crawlDelay("User-agent: otherbot\nCrawl-delay: 10\n# User-agent: *\n"), seconds(0));
    // Agent lines in a row share one group, and a trailing comment and CR are dropped from the
    // value.
    QCOMPARE(crawlDelay("User-agent: a\nUser-agent: *\nCrawl-delay: 3 # slow\r\n"), seconds(3));
}

void JoinRunTest::aBookCacheKeepsEveryPartOfARead()
{
    QTemporaryDir root;
    // The cache is made for one book under a temporary root.
    BookCache cache(u"/books/manual.epub"_s, root.path());
    PageRead read{u"<p id=a>é 日本</p>"_s, u"Title"_s, {u"http://a/1"_s, u"http://a/one"_s}};
    read.names = {u"a"_s};
    read.references = {{.kind = Reference::Link, .at = 3, .length = 4, .value = u"v"_s, .written = Reference::AsText,
                        .linkTarget = u"http://a/2"_s, .fragment = u"s"_s}};
    read.heading = u"Heading"_s;
    read.styles = PageStyles{{{u"a{}"_s, u"@font-face{}"_s}}, u"frame"_s, {{u"lang"_s, u"en"_s}}, {}};
    read.mainContent = PageRead::Guessed;
    read.language = u"en"_s;
    read.author = u"Ann"_s;
    read.asksForPassword = true;
    read.blocks = {{.at = 1, .length = 2, .run = 3, .place = u"nav"_s, .fromStart = 1, .fromEnd = 2,
                    .markupHash = u"m"_s, .textHash = u"t"_s, .textLength = 9, .linkTexts = {u"Home"_s}, .words = 4,
                    .listsContent = true, .menu = true}};
    read.textLength = 10;
    read.contentWords = 11;
    read.readerLeftOutWords = 12;
    // Every field of a read is set, with non-ASCII text, so the round trip below checks that each
    // one is stored and read back equal, along with the kept pictures, etag and last-modified
    // value.
    cache.keep(u"http://a/1"_s, u"key"_s, {read, {{u"p.png"_s, u"too large"_s}}, u"\"v1\""_s, u"date"_s});
    const std::optional<BookCache::Page> kept = cache.page(u"http://a/1"_s, u"key"_s);
    QVERIFY(kept);
    QVERIFY(kept->read == read);
    QCOMPARE(kept->keptPictures.value(0).second, u"too large"_s);
    QCOMPARE(kept->etag, u"\"v1\""_s);
    QCOMPARE(kept->lastModified, u"date"_s);
    // Read with other options, or of another book, it is not there; nor is a file cut short.
    QVERIFY(!cache.page(u"http://a/1"_s, u"other key"_s));
    QVERIFY(!BookCache(u"/books/other.epub"_s, root.path()).page(u"http://a/1"_s, u"key"_s));
    const QString file = QDir(cache.folder() + u"/pages"_s).entryInfoList(QDir::Files).value(0).filePath();
    QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
    QVERIFY(!cache.page(u"http://a/1"_s, u"key"_s));
    // The user's alone.
    QCOMPARE(QFileInfo(cache.folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Books used longest ago go first, the one in use stays.
    BookCache other(u"/books/other.epub"_s, root.path());
    other.setRun({{u"http://a/1"_s}, {}, true, {}});
    cache.setRun({{u"http://a/1"_s}, {}, true, {}});
    // Trimming to one book removes the other book's folder but keeps the one named as in use, and
    // its last run.
    BookCache::trim(root.path(), 1, cache.folder());
    QVERIFY(!QFileInfo::exists(other.folder()));
    QVERIFY(cache.lastRun());
}

void JoinRunTest::aRunGoesOnFromTheCache()
{
    QTemporaryDir root;
    QTemporaryDir books;
    const QString book = books.filePath(u"book.html"_s);
    BookCache cache(book, root.path());
    const QStringList all = texts({"http://a/1", "http://a/2", "http://b/1"});
    // Each run of three views, into the book, taking from its cache what reuse says; what it says
    // at its end is kept.
    QString told;
    // Each run writes into the same book file and gives pages a default etag. Whatever message is
    // shown last is kept in told, so the run's final summary can be checked.
    const auto run = [&](Run& r, const QStringList& addresses, JoinOptions::Reuse reuse) {
        r.output = book;
        r.options.reuse = reuse;
        r.addPages(addresses);
        for (FakeBrowser::Page& page : r.loadingViews.pages) {
            if (page.answer.etag.isEmpty())
                page.answer.etag = u"\"v1\""_s;
        }
        r.boxes.whileShown = [&](const ScriptedMessageBoxes::Shown& box) { told = box.text; };
        r.start();
    };
    // A run with no cache folder makes the file that later runs must reproduce.
    Run fresh(3);
    run(fresh, all, JoinOptions::Reuse::Nothing);
    const QByteArray freshFile = fresh.saved();

    // A run that stopped after two pages goes on with the third alone, and makes the same file.
    Run stopped(3, std::chrono::minutes(10), root.path());
    run(stopped, all.first(2), JoinOptions::Reuse::Nothing);
    // The two-page run recorded a last run marked finished.
    QVERIFY(cache.lastRun()->finished);
    Run resumed(3, std::chrono::minutes(10), root.path());
    // Reuse of a stopped run navigates only to the page not yet read, and the file matches the
    // fresh run's.
    run(resumed, all, JoinOptions::Reuse::Stopped);
    QCOMPARE(allNavigations(resumed), texts({"http://b/1"}));
    QCOMPARE(resumed.saved(), freshFile);
    QCOMPARE(told, u"Done. Joined 3 pages (2 before the stop, 1 now)."_s);
    QCOMPARE(cache.lastRun()->addresses, all);
    // Pages read without their pictures are none for a run that puts them in.
    Run pictured(3, std::chrono::minutes(10), root.path());
    pictured.options.selfContained = true;
    // The cached reads lack pictures, so a self-contained run loads every page again.
    run(pictured, all, JoinOptions::Reuse::Stopped);
    QCOMPARE(allNavigations(pictured), all);

    // An update loads the page that changed, asks about the others, and makes a fresh run's file.
    Run update(3, std::chrono::minutes(10), root.path());
    FakeBrowser::Page& changed = update.loadingViews.pages[u"http://a/2"_s];
    changed.body = u"<p>changed</p>"_s;
    changed.answer.etag = u"\"v2\""_s;
    // In the update, only the page whose etag changed is navigated to, besides each host's robots
    // file, and the changed body replaces the cached one.
    run(update, all, JoinOptions::Reuse::Unchanged);
    QCOMPARE(allNavigations(update), texts({"http://a/2", "http://a/robots.txt", "http://b/robots.txt"}));
    QCOMPARE(update.saved(), page("<p>http://a/1</p><p>changed</p><p>http://b/1</p>"));
    QCOMPARE(told, u"Done. Joined 3 pages (2 unchanged, 1 updated)."_s);
}

void JoinRunTest::aSiteCheckIsWaitedForAndNeverJoined()
{
    // The 12 s limit bounds each page, including the wait for a site check.
    Run run(1, std::chrono::seconds(12));
    run.addPages(texts({"http://a/checked", "http://a/walled", "http://a/3"}));
    // One challenged load passes on reload and is joined. A page challenged on every load is
    // reported as left out, and the run goes on to the third page.
    run.loadingViews.pages[u"http://a/checked"_s].challengedLoads = 1; // passes when loaded again
    run.loadingViews.pages[u"http://a/walled"_s].challengedLoads = 99;
    run.start();
    QCOMPARE(run.saved(), page("<p>http://a/checked</p><p>http://a/3</p>"));
    QCOMPARE(run.reportedDescriptions,
             texts({"http://a/walled showed the site's check of the browser (\"Just a moment...\"), which did not pass: "
                    "left out"}));
    QVERIFY(run.progress.texts.contains(u"Page 1 of 3: waiting for the site's check of the browser to pass"_s));
}
