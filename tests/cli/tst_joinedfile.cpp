/*
 * Joins test-server pages into one HTML file with the real browser, then opens that file in a
 * browser tab and inspects it. join() names the output after the running test function, so each
 * test writes its own file. On failure it prints the command's output and returns an empty path.
 * open() waits for the tab to finish loading and then a little longer. The cases cover pages
 * filled after load, pictures that load on view, pages that would act again when opened, and the
 * browser dying during a join.
 */
#include "cli/joininprocess.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QByteArray page(const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><title>page</title></head><body>" + body + "</body></html>";
}

} // namespace

// A joined file as its reader opens it, scripts on: each page as its reader saw it, and nothing of
// the pages' runs again.
class JoinedFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsEachPageAsItsReaderSawIt();
    void runsNothingOfThePages();
    void aLostBrowserLosesNoJoinedPage();

private:
    QString join(const QStringList& paths);
    // The joined file opened in a tab of its own, once it has had time to do whatever it would.
    std::unique_ptr<ChromiumView> open(const QString& file);

    TestHttpServer m_server;
    // Shared by every join and by the tabs that open() creates.
    std::shared_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
};

void JoinedFileTest::initTestCase()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
}

QString JoinedFileTest::join(const QStringList& paths)
{
    JoinCommand::Arguments arguments;
    // Named after the current test function, e.g. joined-runsNothingOfThePages.html, so tests
    // never share an output.
    arguments.output = m_folder.filePath(u"joined-%1.html"_s.arg(QString::fromLatin1(QTest::currentTestFunction())));
    for (const QString& path : paths)
        arguments.sources.append({JoinCommand::Source::Address, m_server.url(path)});
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    if (status != JoinCommand::Success)
        qWarning("%s", qPrintable(printed));
    // An empty path means the join failed; callers check for it before reading the file.
    return status == JoinCommand::Success ? arguments.output : QString();
}

std::unique_ptr<ChromiumView> JoinedFileTest::open(const QString& file)
{
    auto viewer = std::make_unique<ChromiumView>(m_browser);
    viewer->navigate(QUrl::fromLocalFile(file).toString());
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to a minute. The tab is returned even if loading never completes,
    // and the later checks then fail.
    while (viewer->readyState() != LoadingView::Complete && clock.elapsed() < 60000)
        QTest::qWait(20);
    // The extra half second gives any script or timer in the file time to act before the checks
    // run.
    QTest::qWait(500);
    return viewer;
}

void JoinedFileTest::showsEachPageAsItsReaderSawIt()
{
    // The article comes after the load, in two requests one after the other; a picture far down
    // loads lazily, another is swapped in by a script once it comes into view.
    m_server.setDelayedPage(u"/article/part-1"_s, "first part, ", 200ms);
    // The two parts are fetched one after the other, each delayed 200 ms, so the join must wait
    // past the load event for both.
    m_server.setDelayedPage(u"/article/part-2"_s, "second part", 200ms);
    m_server.setPage(u"/article/page"_s,
                     page("<article id=a>Loading\xe2\x80\xa6</article><script>addEventListener('load', async () => {"
                          " a.textContent = await (await fetch('part-1')).text();"
                          " a.textContent += await (await fetch('part-2')).text(); })</script>"));
    // One small GIF, served for both pictures.
    const QByteArray dot = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    m_server.setPage(u"/pictures/lazy.gif"_s, dot, "image/gif");
    m_server.setPage(u"/pictures/swapped.gif"_s, dot, "image/gif");
    m_server.setPage(u"/pictures/page"_s,
                     page("<div style=\"height: 5000px\"></div><img loading=\"lazy\" src=\"lazy.gif\">"
                          "<img class=\"swap\" data-src=\"swapped.gif\" src=\"data:image/gif;base64,"
                          "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\"><script>"
                          "const seen = new IntersectionObserver(entries => entries.forEach(e => {"
                          " if (e.isIntersecting) { e.target.src = e.target.dataset.src; seen.unobserve(e.target); }"
                          " })); document.querySelectorAll('.swap').forEach(i => seen.observe(i));</script>"));

    const QString joined = join({u"/article/page"_s, u"/pictures/page"_s});
    QVERIFY(!joined.isEmpty());
    const QByteArray saved = readFile(joined);
    // The article is saved with the fetched text in place of its loading placeholder.
    QVERIFY2(saved.contains("<article id=\"a\">first part, second part</article>"), saved.constData());
    // Picture addresses are saved as absolute test-server addresses. The swapped src is only set
    // once its picture comes into view, so its presence shows the page was brought that far.
    QVERIFY(saved.contains(QByteArray("<img loading=\"lazy\" src=\"" + m_server.url(u"/pictures/lazy.gif"_s).toUtf8() + "\">")));
    QVERIFY(saved.contains(QByteArray("src=\"" + m_server.url(u"/pictures/swapped.gif"_s).toUtf8() + "\"")));
    // The lazy picture was fetched exactly once.
    QCOMPARE(m_server.requestCount(u"/pictures/lazy.gif"_s), 1);
}

void JoinedFileTest::runsNothingOfThePages()
{
    m_server.setPage(u"/built"_s, page("<ul id=\"list\"></ul><p id=\"said\">Said:</p><script>"
                                       "for (const item of ['one', 'two']) list.append(Object.assign("
                                       "document.createElement('li'), {textContent: item}));"
                                       "said.append(' once.');</script>"));
    // Each would wipe the joined file, or take its reader away, were it run there. (The page's own
    // refresh comes long after the page has been read.)
    m_server.setPage(u"/hostile"_s,
                     page("<img src=\"/missing.gif\" onerror=\"if (location.protocol === 'file:') "
                          "document.body.textContent = 'wiped'\">"
                          "<a id=\"run\" href=\"javascript:document.body.textContent = 'wiped'\">run</a>"
                          "<meta http-equiv=\"Refresh\" content=\"10; url=/elsewhere\">"
                          "<iframe srcdoc=\"<script>if (parent.location.protocol === 'file:') "
                          "parent.document.body.textContent = 'wiped'</script>\"></iframe>"
                          "<base href=\"http://127.0.0.1:1/\"><a id=\"here\" href=\"#said\">here</a>"));

    const QString joined = join({u"/built"_s, u"/hostile"_s});
    QVERIFY(!joined.isEmpty());
    // The page's refresh meta is not carried into the saved file.
    QVERIFY(!readFile(joined).contains("Refresh"));
    const auto viewer = open(joined);
    // Clicks the javascript: link if it survived. The ?. keeps the call from throwing when the
    // link was removed.
    viewer->evaluate(u"document.getElementById('run')?.click()"_s);
    QTest::qWait(300);
    // The list was built once at join time. Running the script again in the file would give four
    // items and Said: once. once.
    QCOMPARE(viewer->evaluate(u"document.querySelectorAll('#list li').length"_s).toInt(), 2);
    QCOMPARE(viewer->evaluate(u"document.getElementById('said').textContent"_s).toString(), u"Said: once."_s);
    QVERIFY(!viewer->evaluate(u"document.body.textContent"_s).toString().contains(u"wiped"_s));
    // The document's base is the file's own address, so the base tag pointing at port 1 has no
    // effect.
    QCOMPARE(viewer->evaluate(u"document.baseURI"_s).toString(), QUrl::fromLocalFile(joined).toString());
}

void JoinedFileTest::aLostBrowserLosesNoJoinedPage()
{
    m_server.setPage(u"/lost/a"_s, page("<p>joined before</p>"));
    m_server.setDelayedPage(u"/lost/b"_s, page("<p>loading when the browser died</p>"), 2s);
    m_server.setPage(u"/lost/c"_s, page("<p>joined after</p>"));
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"lost.html"_s);
    for (const QString& path : {u"/lost/a"_s, u"/lost/b"_s, u"/lost/c"_s})
        arguments.sources.append({JoinCommand::Source::Address, m_server.url(path)});
    // One job, so the pages load one at a time and b is the page loading when the browser is
    // killed.
    arguments.jobs = 1;
    QTimer killer;
    // Every 20 ms, once b has been requested, the timer stops itself and kills the browser process
    // outright.
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (m_server.requestCount(u"/lost/b"_s) == 0)
            return;
        killer.stop();
        ::kill(static_cast<pid_t>(m_browser->processId()), SIGKILL);
    });
    killer.start(20);
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    // The page lost with the browser is loaded again in a new one.
    QVERIFY2(status == JoinCommand::Success, qPrintable(printed));
    // b is requested twice, the second time by the new browser, and the saved file still keeps a,
    // b and c in order.
    QCOMPARE(m_server.requestCount(u"/lost/b"_s), 2);
    const QByteArray saved = readFile(arguments.output);
    QVERIFY2(saved.contains("<p>joined before</p><p>loading when the browser died</p><p>joined after</p>"),
             saved.constData());
}

QTEST_GUILESS_MAIN(JoinedFileTest)
#include "tst_joinedfile.moc"
