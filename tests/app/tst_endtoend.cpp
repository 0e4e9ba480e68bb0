/*
 * Drives the real main window and the real browser engine against pages served on 127.0.0.1. A
 * Window bundles scripted boxes, input and file dialog with Chromium views; the tests click
 * buttons and compare the saved file or the list with what they expect. initTestCase starts one
 * browser shared by every test and serves the fixed pages, and cleanupTestCase checks that the
 * engine's process is gone once the last reference drops. The signal test starts the built program
 * as a process of its own.
 */
#include "app/form1.h"
#include "app/splash.h"
#include "guard/errorreport.h"
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumprinter.h"
#include "platform/chromium/chromiumview.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qteventqueue.h"
#include "platform/qt/qtlistview.h"
#include "support/files.h"
#include "support/joinedfile.h"
#include "support/recorders.h"
#include "support/scriptedboxes.h"
#include "support/scriptedfiledialog.h"
#include "support/testhttpserver.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray htmlPage(const QByteArray& head, const QByteArray& body)
{
    // The joined file wraps the bodies' contents in a body of its own, so this page class never
    // shows in the expected output.
    return "<!DOCTYPE html><html><head>" + head + "</head><body class=\"page\">" + body + "</body></html>";
}

// An address on this machine where nothing listens.
QString closedAddress()
{
    // Port 0 lets the system choose a free port; closing the server right away leaves that port
    // with nothing listening, so a request to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1/nothing-here"_s.arg(port);
}

// The real main window, started up, with scripted boxes and dialogs and the real browser views.
struct Window
{
    ScriptedMessageBoxes boxes;
    ScriptedInputBoxes input;
    ScriptedFileDialog dialog;
    QtEventQueue events;
    MemorySettings settings;
    RecordingSkin skin;
    ChromiumView viewer; // to look at what the window saved
    Form1 form;
    Splash splash;

    // Members are built in declaration order, so boxes, input, dialog, events and settings exist
    // before form takes references to them, and splash comes after form; the view and printer
    // factories capture browser by reference, so the pointer passed in must outlive the window.
    Window(const std::shared_ptr<ChromiumBrowser>& browser, const QString& programFolder, JoinOptions joinOptions = {})
        : viewer(browser),
          form(Form1Services{.boxes = boxes,
                             .input = input,
                             .fileDialog = dialog,
                             .loadingView = [&browser] { return std::make_unique<ChromiumView>(browser); },
                             .printer = [&browser] { return std::make_unique<ChromiumPrinter>(browser); },
                             .events = events,
                             .settings = settings,
                             .programFolder = programFolder,
                             .joinOptions = joinOptions}),
          splash(settings, events, programFolder)
    {
        // Start-up without network: the online check does nothing and the draw always gives 1.
        StartupServices startup{.skin = skin,
                                .splash = splash,
                                .checkOnline = [] {},
                                .drawOneToHundred = [] { return 1; },
                                .openPage = [](const QString&) {}};
        form.Form_Load(startup);
        form.show();
    }
};

} // namespace

// The whole join through the real main window and the real browser engine, against pages this test
// serves on 127.0.0.1.
class EndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinsServedPagesIntoTheSavedFile();
    void joinsTheSamplesOffline();
    void aPageBusyInScriptEndsAtItsTimeLimit();
    void getLinksWithinUrlListsAContentsPage();
    void aSignalEndsTheProgramAsACloseDoes_data();
    void aSignalEndsTheProgramAsACloseDoes();
    void cleanupTestCase();

private:
    TestHttpServer m_server;
    std::shared_ptr<ChromiumBrowser> m_browser;
};

void EndToEndTest::initTestCase()
{
    ChromiumBrowser::Options options;
    options.loopbackOnly = true;
    // One engine serves every test and is released only in cleanupTestCase.
    m_browser = std::make_shared<ChromiumBrowser>(options);
    // /one links to script by a relative address, which the join must save as an absolute one;
    // /script fills its div only when its script runs.
    m_server.setPage(u"/one"_s, htmlPage("<title>One</title><style>h1{color:red}</style>",
                                         "<h1>One</h1><p>first page, <a href=\"script\">next</a></p>"));
    m_server.setPage(u"/script"_s,
                     htmlPage("<title>Built</title>", "<div id=\"x\"></div><script>document.getElementById('x')"
                                                      ".textContent='built by script'</script>"));
    // /text holds non-ASCII UTF-8 text, which the saved file must keep byte for byte.
    m_server.setPage(u"/text"_s, htmlPage("<meta charset=\"utf-8\">", "<p>Gr\xc3\xbc\xc3\x9f"
                                                                      "e \xe2\x80\x94 "
                                                                      "\xe6\x97\xa5\xe6\x9c\xac</p>"));
}

void EndToEndTest::joinsServedPagesIntoTheSavedFile()
{
    QTemporaryDir folder;
    const QString output = folder.filePath(u"joined.html"_s);
    {
        // The old file is longer than the join's output, so any of its bytes left behind would
        // show in the comparison.
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file that the join replaces whole, much longer than the new one will be ....");
    }
    Window window(m_browser, folder.path());

    const QString unreachable = closedAddress();
    // One scripted answer for each of the five clicks of PushButton1: /one twice, so the list
    // holds it twice, with the closed address in the middle.
    window.input.answers = {m_server.url(u"/one"_s), m_server.url(u"/script"_s), unreachable, m_server.url(u"/text"_s),
                            m_server.url(u"/one"_s)};
    for (int i = 0; i < 5; ++i)
        window.form.findChild<QPushButton*>(u"PushButton1"_s)->click();
    // The file dialog's scripted answer is where the join started by PushButton2 is saved.
    window.dialog.answers = {output};
    window.form.findChild<QPushButton*>(u"PushButton2"_s)->click();
    // The pages loaded in views of their own, which closed with the run.
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->pageAddresses().filter(m_server.url(u"/"_s)), QStringList(), 60000);

    QFile saved(output);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The relative link is saved as the address it leads to.
    const QByteArray first =
        "<h1>One</h1><p>first page, <a href=\"" + m_server.url(u"/script"_s).toUtf8() + "\">next</a></p>";
    // The page bodies in list order: the script page with its text already built and its script
    // kept, nothing for the unreachable page, /one again at the end, and CR LF to close the file.
    const QByteArray expected = "<html><head>" + joinedHead + "</head><body>" + first +
                                "<div id=\"x\">built by script</div><script>document.getElementById('x')"
                                ".textContent='built by script'</script>"
                                "<p>Gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac</p>" +
                                first + "</body></html>\r\n";
    QCOMPARE(saved.readAll(), expected);

    // The unreachable page is reported at the append, naming its address, and the run goes on.
    QCOMPARE(window.boxes.shown.size(), 2);
    QCOMPARE(window.boxes.shown.at(0).caption, ErrorReport::caption());
    QVERIFY2(window.boxes.shown.at(0).text.contains(u"at line 138"_s), qPrintable(window.boxes.shown.at(0).text));
    QVERIFY2(window.boxes.shown.at(0).text.contains(unreachable), qPrintable(window.boxes.shown.at(0).text));
    QCOMPARE(window.boxes.shown.at(1).text, u"Joined 4 of 5 pages; 1 failed."_s);
    // /one is fetched once for each of its list entries; the first load is not reused.
    QCOMPARE(m_server.requestCount(u"/one"_s), 2);
}

void EndToEndTest::joinsTheSamplesOffline()
{
    // The program folder of the build tree, where the sample pages stand beside the program.
    const QString programFolder = QStringLiteral(QUILTPAGE_PROGRAM_FOLDER);
    QTemporaryDir folder;
    const QString output = folder.filePath(u"samples joined.html"_s);
    Window window(m_browser, programFolder);
    ChromiumView& viewer = window.viewer;
    // The test expects this click to fill the list with the two sample pages from programFolder,
    // with nothing typed.
    window.form.findChild<QPushButton*>(u"PushButton9"_s)->click();
    window.dialog.answers = {output};
    window.form.findChild<QPushButton*>(u"PushButton2"_s)->click();
    // A run without failures ends with this one message only.
    QCOMPARE(window.boxes.texts(), QStringList{u"Done."_s});

    // Opened from disk, the joined file shows both pages, each with its picture and the part its
    // script built.
    const QString samples = QUrl::fromLocalFile(programFolder).toString() + u"/samples/"_s;
    const QString saved = QString::fromUtf8(readFile(output));
    // Picture addresses are saved as absolute file: addresses under the samples folder, so they
    // load wherever the joined file lies.
    QVERIFY(saved.contains(u"src=\"%1pictures/quilt.svg\""_s.arg(samples)));
    QVERIFY(saved.contains(u"src=\"%1pictures/steps.svg\""_s.arg(samples)));
    viewer.navigate(QUrl::fromLocalFile(output).toString());
    // Waits up to 60 seconds for the saved file to load completely before reading its document.
    QTRY_COMPARE_WITH_TIMEOUT(viewer.readyState(), int(LoadingView::Complete), 60000);
    QCOMPARE(viewer.evaluate(u"[...document.querySelectorAll('h1')].map(h => h.textContent).join('|')"_s).toString(),
             u"Quiltpage: many web pages, one file|How to join pages"_s);
    QCOMPARE(viewer.evaluate(u"[...document.images].map(i => i.naturalWidth > 0).join()"_s).toString(), u"true,true"_s);
    // Eight list items across the two script-built parts show that both parts are present when the
    // saved file is opened.
    QCOMPARE(viewer.evaluate(u"document.querySelectorAll('#quiltpage-built li, #joining-steps li').length"_s).toInt(),
             8);
    QVERIFY(viewer.evaluate(u"document.body.textContent"_s).toString().contains(u"一つのページにまとめる"_s));
}

void EndToEndTest::aPageBusyInScriptEndsAtItsTimeLimit()
{
    // onload never returns, so the page never finishes loading on its own.
    m_server.setPage(u"/busy"_s, htmlPage({}, "<p>busy</p><script>onload = () => { for (;;) {} }</script>"));
    QTemporaryDir folder;
    const QString output = folder.filePath(u"busy.html"_s);
    // The 5 second time limit keeps this test short.
    Window window(m_browser, folder.path(), JoinOptions{std::chrono::seconds(5)});
    window.input.answers = {m_server.url(u"/busy"_s), m_server.url(u"/script"_s)};
    for (int i = 0; i < 2; ++i)
        window.form.findChild<QPushButton*>(u"PushButton1"_s)->click();
    window.dialog.answers = {output};
    window.form.findChild<QPushButton*>(u"PushButton2"_s)->click();
    // Taken as it stood when its time was up, and said so; the next page runs its scripts again.
    QCOMPARE(window.boxes.texts(), QStringList{u"Joined 2 of 2 pages (1 taken before it had finished loading)."_s});
    // The busy page's body is saved as it stood, its script included, followed by the body of
    // /script with its text built.
    QCOMPARE(readFile(output), "<html><head>" + joinedHead +
                                   "</head><body><p>busy</p><script>onload = () => "
                                   "{ for (;;) {} }</script><div id=\"x\">built by script</div><script>document."
                                   "getElementById('x').textContent='built by script'</script></body></html>\r\n");
}

void EndToEndTest::cleanupTestCase()
{
    // The process id is read before reset, because the browser object is gone after it.
    const qint64 pid = m_browser->processId();
    m_browser.reset();
    QVERIFY(pid != 0);
    // Under Linux /proc/<pid> vanishes only once the process has ended and been reaped, so its
    // absence shows that the engine shut down with the last reference.
    QVERIFY(!QFileInfo::exists(u"/proc/%1"_s.arg(pid))); // ended and reaped
}

void EndToEndTest::getLinksWithinUrlListsAContentsPage()
{
    // The contents page builds its links in script, so they exist only once the script has run: a
    // plain link, one with a fragment, and one outside /manual/.
    m_server.setPage(u"/manual/index.html"_s,
                     htmlPage({}, "<ul id=\"toc\"></ul><script>toc.innerHTML = '<li><a href=\"start.html\">Start</a>"
                                  "<li><a href=\"more.html#end\">More</a><li><a href=\"/elsewhere.html\">Away</a>';"
                                  "</script>"));
    for (const QString& page : {u"/manual/start.html"_s, u"/manual/more.html"_s})
        m_server.setPage(page, htmlPage({}, "<p>A chapter</p>"));
    QTemporaryDir folder;
    Window window(m_browser, folder.path());
    window.input.answers = {m_server.url(u"/manual/index.html"_s)};
    window.form.findChild<QPushButton*>(u"PushButton6"_s)->click();
    // No message box: the listing ended without failures.
    QCOMPARE(window.boxes.texts(), QStringList());
    QtListView& list = window.form.urlList();
    QStringList items;
    for (int i = 1; i <= list.count(); ++i)
        items.append(list.text(i));
    // The contents page, then its two chapters in link order; more.html is listed without its
    // fragment, and /elsewhere.html, outside /manual/, is left out.
    QCOMPARE(items, QStringList({m_server.url(u"/manual/index.html"_s), m_server.url(u"/manual/start.html"_s),
                                 m_server.url(u"/manual/more.html"_s)}));
}

void EndToEndTest::aSignalEndsTheProgramAsACloseDoes_data()
{
    // One row per signal; each row runs the test below once.
    QTest::addColumn<int>("signalNumber");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void EndToEndTest::aSignalEndsTheProgramAsACloseDoes()
{
    // A logout or a shutdown while the program waits at start-up (offline, it shows a warning).
    QFETCH(int, signalNumber);
    QProcess program;
    // The built program itself, from the build tree's program folder, started with no arguments.
    program.start(QStringLiteral(QUILTPAGE_PROGRAM_FOLDER "/quiltpage"), {});
    QVERIFY(program.waitForStarted());
    // 1.5 seconds gives the program time to reach its start-up wait before the signal is sent.
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), signalNumber);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 128 plus the signal number, the usual shell form for a death by
    // signal: 143 for SIGTERM and 129 for SIGHUP under Linux.
    QCOMPARE(program.exitCode(), 128 + signalNumber);
}

// Builds the application object that the widgets need and runs the private slots, initTestCase
// first and cleanupTestCase last.
QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
