/*
 * Runs the built quiltpage-join program as a child process against pages served on the loopback
 * address, and checks its exit codes, its standard error and the file it writes. startJoin sets
 * the environment and starts the program; runJoin waits for it and gathers both streams into a
 * Result. The server's pages and the temporary folder last for the whole run and are shared by
 * every test, and tests that need more pages add them under paths of their own. The signal tests
 * drive the process directly, signal it mid-run, then look for leftover browser processes, profile
 * folders and partial files.
 */
#include "support/files.h"
#include "support/joinedfile.h"
#include "support/processes.h"
#include "support/testhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// What one finished run left: its exit code and both output streams, each read whole after the run
// ended.
struct Result
{
    // Stays -1 when the program crashed or was killed, so it can never match an exit code a test
    // expects.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

void startJoin(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every run gets QUILTPAGE_LOOPBACK_ONLY set to 1 on top of the inherited environment; the
    // program path comes from the QUILTPAGE_JOIN_PROGRAM macro.
    environment.insert(u"QUILTPAGE_LOOPBACK_ONLY"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILTPAGE_JOIN_PROGRAM), arguments);
}

Result runJoin(const QStringList& arguments)
{
    QProcess process;
    startJoin(process, arguments);
    // Waits up to 120 s; a run that takes longer is killed and then reaped, so its exit status is
    // a crash and the Result's exitCode becomes -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

// quiltpage-join as a script runs it, against pages served on 127.0.0.1.
class JoinProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinsAndExitsWithZero();
    void failedPageExitsWithOne();
    void pageBusyInScriptIsTakenAsItStands();
    void loadingAheadGivesTheSameFile();
    void badUsageExitsWithTwo_data();
    void badUsageExitsWithTwo();
    void helpAndVersion();
    void aSignalEndsItLeavingNothing_data();
    void aSignalEndsItLeavingNothing();
    void aSignalWhilePrintingLeavesNoPart();

private:
    TestHttpServer m_server;
    QTemporaryDir m_folder;
};

void JoinProcessTest::initTestCase()
{
    m_server.setPage(u"/a"_s, "<!DOCTYPE html><title>A</title><body><h2>Alpha</h2></body>");
    m_server.setPage(u"/b"_s, "<!DOCTYPE html><title>B</title><body><p>Beta \xc3\xa9</p></body>");
}

void JoinProcessTest::joinsAndExitsWithZero()
{
    const QString output = m_folder.filePath(u"ok.html"_s);
    const QString list = m_folder.filePath(u"list.txt"_s);
    // As an editor on Linux writes it: each line ends in LF.
    writeFile(list, "# pages\n" + m_server.url(u"/b"_s).toUtf8() + "\n\n" + m_server.url(u"/a"_s).toUtf8() + "\n");
    // The list holds a comment line, b, a blank line and a; with a named first on the command line
    // that makes three pages, a, b, a, and the expected body shows them in that order with the
    // comment and blank line skipped.
    const Result result = runJoin({u"-o"_s, output, m_server.url(u"/a"_s), u"-l"_s, list});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(output), "<html><head>" + joinedHead +
                                   "</head><body><h2>Alpha</h2><p>Beta \xc3\xa9</p><h2>Alpha</h2></body></html>\r\n");
    // A line a page, one for the writing, then "Done.".
    QVERIFY2(result.err.contains(QByteArray("[ 67%] Page 2 of 3: " + m_server.url(u"/b"_s).toUtf8() + "\n")),
             result.err.constData());
    // The second of three pages is shown as 67%, since 2 / 3 = 66.7 rounds up; the five lines are
    // three pages, the writing and "Done.".
    QCOMPARE(result.err.count('\n'), 5);
    QVERIFY(result.err.endsWith("[100%] Writing\xe2\x80\xa6\nDone.\n"));
}

void JoinProcessTest::failedPageExitsWithOne()
{
    // Listening on port 0 lets the system pick a free port; closing it at once leaves an address
    // where nothing listens, so the program's connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString closed = u"http://127.0.0.1:%1/"_s.arg(probe.serverPort());
    probe.close();
    const QString output = m_folder.filePath(u"partial.html"_s);
    const QString missing = m_server.url(u"/missing"_s);
    const QString unsafePort = u"http://127.0.0.1:9/"_s;
    const QString invalid = u"this is not an address"_s;
    // Five pages: one that loads and four that fail in different ways, a refused connection, a
    // 404, a port the browser will not load, and text that is no address.
    const Result result = runJoin(
        {u"-o"_s, output, m_server.url(u"/a"_s), closed, missing, unsafePort, invalid, u"--timeout"_s, u"20"_s});
    QCOMPARE(result.exitCode, 1);
    // Each failure is a line of its own that names the page once, and says in words what went wrong.
    QVERIFY2(result.err.contains(QByteArray("\nquiltpage-join: " + closed.toUtf8() +
                                            ": the connection was refused (net::ERR_CONNECTION_REFUSED)\n")),
             result.err.constData());
    QVERIFY2(result.err.contains(QByteArray("\nquiltpage-join: " + unsafePort.toUtf8() +
                                            ": the browser does not load pages on port 9 (net::ERR_UNSAFE_PORT)\n")),
             result.err.constData());
    QVERIFY2(result.err.contains("\nquiltpage-join: this is not an address: the address is not valid\n"),
             result.err.constData());
    // The last line counts them: 1 of 5 joined, 4 failed.
    QVERIFY2(result.err.endsWith("\nquiltpage-join: joined 1 of 5 pages; 4 failed\n"), result.err.constData());
    QVERIFY2(!result.err.contains("line 138") && !result.err.contains("Please"), result.err.constData());
    QVERIFY2(result.err.contains(QByteArray(missing.toUtf8() + ": the server answered 404 Not Found")),
             result.err.constData());
    // Even with exit code 1 the output is written, holding only the page that loaded.
    QCOMPARE(readFile(output), "<html><head>" + joinedHead + "</head><body><h2>Alpha</h2></body></html>\r\n");
}

void JoinProcessTest::pageBusyInScriptIsTakenAsItStands()
{
    // Loaded ahead of its step, the page is busy by the time it is read.
    const QByteArray busy = "<p>busy</p><script>onload = () => setTimeout(() => { for (;;) {} }, 100)</script>";
    // The page's script spins forever 100 ms after load; with --timeout 5 the run must still exit
    // with 0 and keep the page as it stood, script element included.
    m_server.setPage(u"/busy"_s, "<!DOCTYPE html><body>" + busy + "</body>");
    const QString output = m_folder.filePath(u"busy.html"_s);
    const Result result =
        runJoin({u"-o"_s, output, u"--timeout"_s, u"5"_s, m_server.url(u"/a"_s), m_server.url(u"/busy"_s)});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(output),
             "<html><head>" + joinedHead + "</head><body><h2>Alpha</h2>" + busy + "</body></html>\r\n");
}

void JoinProcessTest::loadingAheadGivesTheSameFile()
{
    // Pages with pictures, scripts and relative links, some slower than others.
    m_server.setPage(u"/pictures/dot.gif"_s,
                     QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="),
                     "image/gif");
    QStringList addresses;
    // Chapters 3 and 6 (i % 3 == 0) are served 300 ms late, so with several jobs the pages finish
    // out of order; each links to the next chapter by a relative address.
    for (int i = 1; i <= 8; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QString path = u"/chapter-%1.html"_s.arg(i);
        const QByteArray next = "chapter-" + QByteArray::number(i + 1) + ".html";
        const QByteArray body = "<!DOCTYPE html><title>" + n + "</title><body><h2>Chapter " + n + "</h2>" +
                                "<img src=\"pictures/dot.gif\" onload=\"this.dataset.size = this.naturalWidth\">" +
                                "<p id=\"p\"></p><a href=\"" + next + "\">next</a>" +
                                "<script>p.textContent = 'built ' + " + n + "</script>" +
                                "<script>addEventListener('load', () => document.body.append('loaded'))</script>";
        if (i % 3 == 0)
            m_server.setDelayedPage(path, body, std::chrono::milliseconds(300));
        else
            m_server.setPage(path, body);
        addresses.append(m_server.url(path));
    }
    addresses.append(addresses.first()); // the same page twice
    // joined[0] holds the file written with one job and joined[1] the one with four, as jobs == 4
    // picks the index.
    QByteArray joined[2];
    for (const int jobs : {1, 4}) {
        const QString output = m_folder.filePath(u"jobs-%1.html"_s.arg(jobs));
        const Result result = runJoin(QStringList{u"-o"_s, output, u"--jobs"_s, QString::number(jobs)} + addresses);
        QCOMPARE(result.exitCode, 0);
        joined[jobs == 4] = readFile(output);
    }
    // "built 8" comes from the last chapter's own script; nine "loaded" texts, one after the last
    // script of each of the nine pages, show each load event fired before the page was read; the
    // data-size attribute shows the picture's onload ran.
    QVERIFY(joined[0].contains("<p id=\"p\">built 8</p>"));
    QCOMPARE(joined[0].count("</script>loaded"), 9);
    QVERIFY(joined[0].contains("data-size=\"1\""));
    // Loading ahead with four jobs must give the very same bytes as one job.
    QCOMPARE(joined[1], joined[0]);
}

void JoinProcessTest::badUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message"); // the whole message of a wrong command line, else a part
    QTest::addRow("no output") << QStringList{u"http://127.0.0.1:1/"_s}
                               << QByteArray("quiltpage-join: No output file: name one with -o\n"
                                             "Try 'quiltpage-join --help'.\n");
    // Rows whose message ends in a newline are compared with the whole of standard error; the
    // others only need to appear in it.
    QTest::addRow("no address") << QStringList{u"-o"_s, u"x.html"_s} << QByteArray("No address to join");
    QTest::addRow("unknown option") << QStringList{u"-o"_s, u"x.html"_s, u"-q"_s, u"http://127.0.0.1:1/"_s}
                                    << QByteArray("quiltpage-join: Unknown option -q\n"
                                                  "Try 'quiltpage-join --help'.\n");
    QTest::addRow("missing list file") << QStringList{u"-o"_s, u"kept.html"_s, u"-l"_s, u"no-such-list.txt"_s}
                                       << QByteArray("no-such-list.txt");
    // The folder's own path is a directory, so opening it as the output fails with the system's
    // error text.
    QTest::addRow("output is a folder") << QStringList{u"-o"_s, m_folder.path(), u"http://127.0.0.1:1/"_s}
                                        << QByteArray("Is a directory");
    QTest::addRow("output in a missing folder")
        << QStringList{u"-o"_s, m_folder.filePath(u"missing/x.html"_s), u"http://127.0.0.1:1/"_s}
        << QByteArray("No such file or directory");
}

void JoinProcessTest::badUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // An existing output file is left as it was.
    const QString kept = m_folder.filePath(u"kept.html"_s);
    writeFile(kept, "keep me");
    // The data rows name kept.html or x.html; each is swapped for the path of the file just
    // written, so the closing "keep me" check covers every row that names an output.
    for (QString& argument : arguments)
        if (argument == u"kept.html"_s || argument == u"x.html"_s)
            argument = kept;
    const Result result = runJoin(arguments);
    QCOMPARE(result.exitCode, 2);
    // A message ending in a newline is the whole expected stream; any other is a fragment, such as
    // a system error text.
    if (message.endsWith('\n'))
        QCOMPARE(result.err, message);
    else
        QVERIFY2(result.err.contains(message), result.err.constData());
    QCOMPARE(readFile(kept), QByteArray("keep me"));
}

void JoinProcessTest::helpAndVersion()
{
    const Result help = runJoin({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: quiltpage-join -o OUTPUT.html"));
    const Result version = runJoin({u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    // QUILTPAGE_VERSION is a string literal macro, joined to the surrounding text at compile time.
    QCOMPARE(version.out, QByteArray("quiltpage-join " QUILTPAGE_VERSION "\n"));
}

void JoinProcessTest::aSignalEndsItLeavingNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("duringACall"); // else while its page hangs
    // Each signal is sent either while a page that never answers hangs, or while a browser call
    // waits on renderers the test has stopped.
    QTest::addRow("SIGINT while a page hangs") << int(SIGINT) << false;
    QTest::addRow("SIGTERM while a browser call waits") << int(SIGTERM) << true;
    QTest::addRow("SIGHUP while a page hangs") << int(SIGHUP) << false;
    QTest::addRow("SIGINT while a browser call waits") << int(SIGINT) << true;
}

void JoinProcessTest::aSignalEndsItLeavingNothing()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, duringACall);
    // The row tag with its spaces made dashes gives each row paths of its own, so requestCount
    // sees only this row's requests.
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QString hangs = u"/hangs-"_s + row;
    m_server.setHangingPage(hangs);
    // Its load waits for a picture; stopped renderers then hold the read that its time limit brings.
    const QString held = u"/held-"_s + row;
    // The held page itself loads, but its picture is the hanging path, so its load never finishes.
    m_server.setPage(held, "<!DOCTYPE html><body><p>held</p><img src=\"" + hangs.toUtf8() + "\"></body>");
    QTemporaryDir folder;
    const QString output = folder.filePath(u"kept.html"_s);
    writeFile(output, "keep me");
    QProcess join;
    startJoin(join, {u"-o"_s, output, u"--timeout"_s, u"3"_s, u"--settle"_s, u"0"_s, m_server.url(u"/a"_s),
                     m_server.url(duringACall ? held : hangs)});
    QVERIFY(join.waitForStarted());
    const qint64 program = join.processId();
    // Waits until the hanging path has been asked for, as the page or as the held page's picture,
    // so the browser is up and busy.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(hangs) > 0, 60000);
    const QStringList browsers = Processes::liveChildren(program);
    // The program must have exactly one live child, taken as the browser whose process group is
    // checked after the signal.
    QCOMPARE(browsers.size(), 1);
    const qint64 browser = browsers.first().toLongLong();
    if (duringACall) {
        const QStringList renderers = Processes::liveGroupMembers(browser, "--type=renderer");
        QVERIFY(!renderers.isEmpty());
        // SIGSTOP freezes each renderer; after 4 s, past the 3 s limit, the program is in a read
        // that the stopped renderers never answer.
        for (const QString& renderer : renderers)
            ::kill(static_cast<pid_t>(renderer.toLongLong()), SIGSTOP);
        QTest::qWait(4000); // past the page's time limit: the read has begun
    }

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(join.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program), signalNumber);
    // Ending within 10 s is the only bound checked; the elapsed time is just logged.
    QVERIFY(join.waitForFinished(10000));
    qInfo("ended %lld ms after the signal", ending.elapsed());
    QCOMPARE(join.exitStatus(), QProcess::NormalExit);
    // The program exits normally with 128 plus the signal number, so SIGINT (2) gives 130 and
    // SIGTERM (15) gives 143.
    QCOMPARE(join.exitCode(), 128 + signalNumber);
    // No process may remain in the browser's group, the stopped renderers included.
    QCOMPARE(Processes::liveGroupMembers(browser), QStringList());
    // Profile entries named quiltpage-<program pid>-... are looked for both in Qt's temp path and
    // in /tmp, and none may be left.
    const QString profiles = u"quiltpage-%1-*"_s.arg(program);
    QCOMPARE(QDir(QDir::tempPath()).entryList({profiles}, QDir::AllEntries | QDir::Hidden), QStringList());
    QCOMPARE(QDir(u"/tmp"_s).entryList({profiles}, QDir::AllEntries | QDir::Hidden), QStringList());
    QCOMPARE(readFile(output), QByteArray("keep me"));
    // Only kept.html may remain in the folder, with its old contents, so no temporary output file
    // is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.html"_s});
}

void JoinProcessTest::aSignalWhilePrintingLeavesNoPart()
{
    QByteArray text;
    // 400 paragraphs make a page long enough for several sheets; the 20 addresses differ only in
    // their query, so each is a page of its own.
    for (int i = 0; i < 400; ++i)
        text += "<p>A paragraph of a long chapter, one of many that take sheets to print.</p>";
    m_server.setPage(u"/long"_s, "<!DOCTYPE html><body><h1>Long</h1>" + text + "</body>");
    QTemporaryDir folder;
    const QString output = folder.filePath(u"kept.pdf"_s);
    writeFile(output, "keep me");
    QStringList arguments{u"-o"_s, output};
    for (int i = 1; i <= 20; ++i)
        arguments.append(m_server.url(u"/long?%1"_s.arg(i)));
    QProcess join;
    startJoin(join, arguments);
    QVERIFY(join.waitForStarted());
    // Once the first pages are printed.
    const auto printed = [&folder] {
        const QStringList parts = QDir(folder.path()).entryList({u".kept.pdf.parts-*"_s}, QDir::Dirs | QDir::Hidden);
        return !parts.isEmpty() && QDir(folder.filePath(parts.first())).entryList({u"*.pdf"_s}).size() >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(printed(), 60000);
    ::kill(static_cast<pid_t>(join.processId()), SIGTERM);
    QVERIFY(join.waitForFinished(10000));
    // After SIGTERM (128 + 15 = 143) neither the parts folder nor any other entry may remain
    // beside the old output.
    QCOMPARE(join.exitCode(), 128 + SIGTERM);
    QCOMPARE(readFile(output), QByteArray("keep me"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"kept.pdf"_s});
}

QTEST_GUILESS_MAIN(JoinProcessTest)
#include "tst_joinprocess.moc"
