#include "guard/errorreport.h"
#include "join/boxesjoinreport.h"
#include "join/joinrun.h"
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
    int count() const override
    {
        check(u"count"_s);
        return m_items.count();
    }
    QString text(int position) const override
    {
        check(u"text"_s);
        return m_items.text(position);
    }
    void setText(int position, const QString& text) override { m_items.setText(position, text); }
    void add(const QString& text) override { m_items.add(text); }
    void insert(int position, const QString& text) override { m_items.insert(position, text); }
    void remove(int position) override { m_items.remove(position); }
    void clear() override { m_items.clear(); }

    QSet<QString> failing; // "count#2": the second call of count() fails

private:
    void check(const QString& call) const
    {
        const QString key = call + u'#' + QString::number(++m_calls[call]);
        if (failing.contains(key))
            throw Failure(Failure::InvalidArgument, u"list failed at "_s + key);
    }
    StringListItems m_items;
    mutable QHash<QString, int> m_calls;
};

// The run's report as a window gives it, with the notes and pictures kept that a window leaves
// unsaid kept here.
struct WindowReport final : JoinReport
{
    WindowReport(MessageBoxes& boxes, PointerSurface& pointer) : window(boxes, pointer, [](bool) {}) {}
    void busy(bool busy) override { window.busy(busy); }
    void stoppable(bool stoppable) override { window.stoppable(stoppable); }
    void noted(const QString& page, const QString& note) override { notes.append(page + u": "_s + note); }
    void pictureKept(const QString& page, const QString& picture, const QString& why) override
    {
        pictures.append(page + u" | "_s + picture + u" | "_s + why);
    }
    bool keepStopped(int joined) override { return window.keepStopped(joined); }
    void ended(const JoinSummary& summary) override { window.ended(summary); }

    BoxesJoinReport window;
    QStringList notes;    // "page: note"
    QStringList pictures; // "page | picture | why"
};

struct Run
{
    ScriptedList list;
    FakeLoadingViews loadingViews;
    FakeBrowser& loading = loadingViews.view(0); // the first view, the only one of one-at-a-time runs
    RecordingProgress progress;
    RecordingPointer pointer;
    ScriptedEventQueue events;
    ScriptedMessageBoxes boxes;
    WindowReport report{boxes, pointer};
    QTemporaryDir folder;
    QString output = folder.filePath(u"joined.html"_s);
    // A page's time limit only ends pages that never complete: none that completes may reach it.
    JoinRun join;
    QList<int> reportedLines;
    QStringList reportedDescriptions;

    JoinOptions options;
    OutputKind kind = OutputKind::Html;

    explicit Run(int views = 1, std::chrono::milliseconds pageTimeout = std::chrono::minutes(10))
        : join(JoinServices{list, loadingViews.factory(), events, progress, report}),
          options{.pageTimeout = pageTimeout, .pollInterval = std::chrono::milliseconds(1), .loadingViews = views}
    {
        boxes.whileShown = [this](const ScriptedMessageBoxes::Shown& box) {
            if (box.caption != ErrorReport::caption())
                return;
            const qsizetype at = box.text.indexOf(u"at line "_s);
            reportedLines.append(box.text.mid(at + 8, box.text.indexOf(u'\r', at) - at - 8).toInt());
            reportedDescriptions.append(box.text.left(box.text.indexOf(u"\r\n"_s)));
        };
    }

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
        StepGuard guard = ErrorReport::guardFor(u"PushButton2_Click"_s, boxes);
        const std::unique_ptr<OutputWriter> writer =
            makeWriter(kind, {.printer = loadingViews.printerFactory(), .fallbackLanguage = u"en"_s});
        join.run(guard, output, *writer, options);
    }
    QByteArray saved() const { return readFile(output); }
    QStringList plainMessages() const
    {
        QStringList result;
        for (const auto& box : boxes.shown)
            if (box.caption != ErrorReport::caption())
                result.append(box.text);
        return result;
    }
};

QByteArray page(const QByteArray& body)
{
    return "<html><head>" + joinedHead + "</head><body>" + body + "</body></html>\r\n";
}

} // namespace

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
};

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

void JoinRunTest::failures_data()
{
    QTest::addColumn<QString>("view");     // "loading" or "list"
    QTest::addColumn<QString>("call");     // the call that fails once
    QTest::addColumn<QList<int>>("lines"); // the lines reported
    QTest::addColumn<QByteArray>("body");  // what the saved page's body holds, or "(no file)"
    QTest::addColumn<QStringList>("messages");
    const QStringList done{u"Done."_s};
    const QStringList oneFailed{u"Joined 1 of 2 pages; 1 failed."_s};
    QTest::addRow("count at 126 leaves no pass of the loop")
        << u"list"_s << u"count#1"_s << QList<int>{126} << QByteArray("(no file)")
        << QStringList{u"No page was joined, so nothing was saved."_s};
    QTest::addRow("count at 126 of a later step ends the loop there")
        << u"list"_s << u"count#2"_s << QList<int>{126} << QByteArray("<p>http://a/</p>") << done;
    QTest::addRow("navigate at 132: the view's document cannot be read")
        << u"loading"_s << u"navigate"_s << QList<int>({132, 138}) << QByteArray("<p>http://b/</p>") << oneFailed;
    QTest::addRow("wait test at 134") << u"loading"_s << u"readyState"_s << QList<int>{134}
                                      << QByteArray("<p>http://a/</p><p>http://b/</p>") << done;
    QTest::addRow("body at 138 appends nothing for that item")
        << u"loading"_s << u"read"_s << QList<int>{138} << QByteArray("<p>http://b/</p>") << oneFailed;
}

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
    Run run(1, std::chrono::milliseconds(200));
    run.addPages(texts({"http://slow/", "http://b/"}));
    (completes ? run.loading.pages[u"http://slow/"_s].neverSettles
               : run.loading.pages[u"http://slow/"_s].neverCompletes) = true;
    run.start();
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

void JoinRunTest::waitsServeTheEventQueue()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 5;
    run.start();
    QCOMPARE(run.events.waits, 5);
}

void JoinRunTest::aShrunkListEndsTheRunQuietly()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/", "http://c/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 1;
    run.events.duringWait = [&run] {
        if (run.loading.current() == u"http://a/"_s && run.list.count() == 3)
            run.list.remove(1);
    };
    run.start();
    // The second step finds the list's last item, and the third none.
    QCOMPARE(run.loading.navigations, texts({"http://a/", "http://c/"}));
    QVERIFY(run.reportedLines.isEmpty());
    QCOMPARE(run.progress.values, QList<double>({1.0 / 3.0 * 100.0, 100.0, 0.0}));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://c/</p>"));
    QCOMPARE(run.plainMessages(), QStringList{u"Done."_s});
}

void JoinRunTest::secondStartDuringARunDoesNotNest()
{
    Run run;
    run.addPages(texts({"http://a/"}));
    run.loading.pages[u"http://a/"_s].pollsUntilComplete = 2;
    int nestedStarts = 0;
    HtmlWriter nestedWriter;
    run.events.duringWait = [&] {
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
    navigations.sort();
    return navigations;
}

void JoinRunTest::loadsAheadInViewsOfItsOwn()
{
    Run run(4);
    const QStringList addresses = texts({"http://a/", "http://b/", "http://c/", "http://d/", "http://e/", "http://a/"});
    run.addPages(addresses);
    for (FakeBrowser::Page& page : run.loadingViews.pages)
        page.pollsUntilComplete = 2;
    QStringList requestedDuringTheFirstStep;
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
    QCOMPARE(run.progress.values.size(), 7);
    QCOMPARE(run.progress.values.first(), 1.0 / 6.0 * 100.0);
    QVERIFY(run.reportedLines.isEmpty());
    // The views were made once, reused, and are closed.
    QCOMPARE(run.loadingViews.handedOut(), size_t(4));
    QCOMPARE(run.loadingViews.open(), 0);
}

void JoinRunTest::oneViewLoadsOnePageAtATime()
{
    Run run(1);
    run.addPages(texts({"http://a/", "http://b/"}));
    for (FakeBrowser::Page& page : run.loadingViews.pages)
        page.pollsUntilComplete = 1;
    run.start();
    const QStringList oneItem = texts({"navigate", "readyState", "readyState", "isSettled", "read", "readyState"});
    QCOMPARE(run.loading.calls, oneItem + oneItem);
    QCOMPARE(run.loadingViews.handedOut(), size_t(1));
    QCOMPARE(run.loadingViews.open(), 0);
}

void JoinRunTest::editsDuringTheRunKeepEachStepToItsOwnItem_data()
{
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
    run.loadingViews.pages[u"http://x/"_s].body = u"<p>http://x/</p>"_s;
    run.loadingViews.pages[u"http://a/"_s].pollsUntilComplete = 1;
    bool edited = false;
    run.events.duringWait = [&] {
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
    Run run(4, std::chrono::milliseconds(300));
    run.addPages(texts({"http://a/", "http://b/"}));
    run.loadingViews.pages[u"http://a/"_s].pollsUntilComplete = 1;
    run.loadingViews.pages[u"http://b/"_s].neverCompletes = true;
    // The first page takes longer than the second page's whole limit.
    run.events.duringWait = [&run] { run.events.clock += std::chrono::milliseconds(400); };
    run.start();
    QCOMPARE(run.events.waits, 1); // at b's turn its time is up: no wait, it is stopped at once
    QVERIFY(run.loadingViews.view(1).calls.contains(u"stop"_s));
    QCOMPARE(run.saved(), page("<p>http://a/</p><p>http://b/</p>"));
    QVERIFY(run.reportedLines.isEmpty());
}

void JoinRunTest::selfContainedReadsThePicturesToo()
{
    Run run;
    run.addPages(texts({"http://a/", "http://b/"}));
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
    run.loadingViews.pages[u"http://a/"_s].title = u"First & last"_s;
    run.kind = OutputKind::Pdf;
    run.start();
    // The pages were read with their pictures in them, and printed each on sheets of its own, one
    // after the other, into one PDF.
    QVERIFY(run.loading.lastRead.pictures);
    QCOMPARE(run.loadingViews.handedOut(), size_t(1));
    const QStringList printed = run.loadingViews.printer.printed;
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
    run.loading.pages[u"http://c/"_s].neverCompletes = true;
    // A folder that goes during the run leaves no place for the file.
    QVERIFY(QDir(run.folder.path()).mkdir(u"going"_s));
    run.output = run.folder.filePath(u"going/joined.html"_s);
    if (writable)
        writeFile(run.output, "old");
    run.events.duringWait = [&] {
        if (!run.progress.texts.last().startsWith(u"Page 3 of 6"_s))
            return;
        run.join.stop();
        if (!writable)
            QDir(run.folder.filePath(u"going"_s)).removeRecursively();
    };
    run.boxes.answers = {save};
    run.start();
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
