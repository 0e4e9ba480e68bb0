/*
 * Integration tests of ChromiumView, which loads and reads pages in a real Chromium process run by
 * ChromiumBrowser, against a local TestHttpServer. initTestCase creates one server, one shared
 * browser and one view, m_loading, that most tests reuse in turn, so each test must leave them
 * able to load the next page; tests needing other options build their own. Pages are loaded with
 * navigate, polled through readyState or advance, and read with bodyInnerHtml and evaluate;
 * failures arrive as Failure exceptions that failureOf catches. POSIX signals kill or stop the
 * browser's processes to test failing calls, replacement and clean-up.
 */
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumview.h"
#include "platform/failure.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/testhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Two minutes in milliseconds, the limit for every wait on a load or on the browser's processes.
constexpr int loadTimeout = 120000;

ChromiumBrowser::Options testOptions()
{
    // Options every browser here starts from; tests that need another callTimeout or executable
    // change a copy.
    ChromiumBrowser::Options options;
    options.loopbackOnly = true;
    options.callTimeout = 60s;
    return options;
}

// Polls the view the way the join run does, and reports whether it completed in time.
bool waitUntilComplete(LoadingView& view)
{
    QElapsedTimer clock;
    clock.start();
    while (view.readyState() != LoadingView::Complete) {
        if (clock.elapsed() > loadTimeout)
            return false;
        // Events run between polls so that the view can read what the browser sends while this
        // loop waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(10);
    }
    return true;
}

bool waitUntilSettled(LoadingView& view)
{
    QElapsedTimer clock;
    clock.start();
    // advance is called before the first isSettled check and again after each failed one, so the
    // view can move on between polls.
    for (view.advance(); !view.isSettled(); view.advance()) {
        if (clock.elapsed() > loadTimeout)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(10);
    }
    return true;
}

// Bytes served as image/gif by the picture tests.
const QByteArray dot = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

struct Caught
{
    // thrown stays false, with number 0 and an empty description, when the call returns normally.
    bool thrown = false;
    int number = 0;
    QString description;
};

template <typename Call> Caught failureOf(Call&& call)
{
    // Only Failure is caught; any other exception leaves the test.
    try {
        call();
    } catch (const Failure& failure) {
        return {true, failure.number(), failure.description()};
    }
    return {};
}

// A port on 127.0.0.1 that nothing listens on (Chromium refuses the low "unsafe" ones itself).
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; 0 is returned if even that fails.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    // Closing frees the port again, so a connection to it is refused as long as nothing else takes
    // it meanwhile.
    probe.close();
    return port;
}

using Processes::liveGroupMembers;

// What the browsers of a program put in the temporary folder: their profiles (named after the
// program's process), and the folder Chromium leaves behind when it has a temporary folder of its
// own, which no browser of ours has. Other tests that run meanwhile have browsers of their own.
QStringList temporaryFolderEntries(qint64 program = getpid())
{
    // Hidden and system entries are listed too, so nothing a browser leaves there escapes the
    // comparison.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("quiltpage-%1-*").arg(program), QStringLiteral("org.chromium.*")},
                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void signalRenderers(qint64 browser, int signalNumber)
{
    // liveGroupMembers gives the living members of the browser's process group as pid strings; the
    // filter keeps those run with --type=renderer.
    for (const QString& renderer : liveGroupMembers(browser, "--type=renderer"))
        ::kill(static_cast<pid_t>(renderer.toLongLong()), signalNumber);
}

QByteArray page(const QByteArray& body)
{
    // Every served page has the title t, so bodyInnerHtml results can be compared against the body
    // alone.
    return "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>";
}

} // namespace

class TestChromiumView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void readsTheBodyOfALoadedPage_data();
    void readsTheBodyOfALoadedPage();
    void resolvesRelativeAddresses_data();
    void resolvesRelativeAddresses();
    void readingChangesNothingThePageCouldSee();
    void loadsPicturesAsAVisibleTabDoes();
    void settlesOnceItsNetworkIsQuiet();
    void loadsThePicturesBelowTheFoldAndGivesThePageBack();
    void neverReportsThePreviousDocumentAsComplete();
    void aNewNavigationSupersedesTheOneInFlight();
    void reportsAFailedLoadInsteadOfAPage_data();
    void reportsAFailedLoadInsteadOfAPage();
    void stopEndsAHangingLoad();
    void tellsTheServersAnswerAndASiteCheck();
    void stopTakesAnUnfinishedPageAsItStands();
    void answersDialogsWithoutStalling_data();
    void answersDialogsWithoutStalling();
    void loadingViewIsAVisibleWindowSizedPage();
    void carriesALargeDocumentIntact();
    void aDeadBrowserFailsTheCallsAndIsReplaced();
    void aBrowserKilledDuringACallFailsThatCall();
    void aCrashedRendererLosesThePagesVisibly();
    void aCallPastItsDeadlineFails();
    void aPageBusyInScriptIsStoppedAndTakenAsItStands();
    void aLongCallServesTheEventQueue();
    void readsTheBrowsersNewsWhileTheEventLoopWaits();
    void theBrowserEndsWhenItsOwnerDies();
    void aBrowserThatCannotStartFailsTheLoad_data();
    void aBrowserThatCannotStartFailsTheLoad();
    void anyTemporaryFolderWorks_data();
    void anyTemporaryFolderWorks();
    void leavesNoProcessAndNoProfileBehind_data();
    void leavesNoProcessAndNoProfileBehind();
    void removesOnlyStaleProfiles();

private:
    // Created first and reset last, so pages are served for as long as a browser or view exists.
    std::unique_ptr<TestHttpServer> m_server;
    std::shared_ptr<ChromiumBrowser> m_browser;
    std::unique_ptr<ChromiumView> m_loading;
};

void TestChromiumView::initTestCase()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->port() != 0);
    m_browser = std::make_shared<ChromiumBrowser>(testOptions());
    m_loading = std::make_unique<ChromiumView>(m_browser);
    QCOMPARE(m_browser->processId(), 0); // nothing starts before the first navigation
    QCOMPARE(m_loading->readyState(), 0);
}

void TestChromiumView::cleanupTestCase()
{
    // Reset in the reverse order of creation: view, browser, server.
    m_loading.reset();
    m_browser.reset();
    m_server.reset();
}

void TestChromiumView::readsTheBodyOfALoadedPage_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QString>("body");

    QTest::addRow("static body") << page("<p>Hello</p>") << u"<p>Hello</p>"_s;
    // Scripts have run before the body is read, so 6 * 7 shows as built42; the unquoted id=a comes
    // back quoted.
    QTest::addRow("body built by script")
        << page("<div id=a></div><script>document.getElementById('a').textContent = 'built' + (6 * 7);</script>")
        << u"<div id=\"a\">built42</div><script>document.getElementById('a').textContent = 'built' + (6 * 7);</script>"_s;
    // Non-ASCII text must come through the browser unchanged.
    QTest::addRow("non-ASCII text") << page("<p>Grüße, 東京, ☃</p>") << u"<p>Grüße, 東京, ☃</p>"_s;
    // A script can build what no parser makes; the joined page holds what its parser makes of it.
    QTest::addRow("as an empty page parses it")
        << page("<div id=d></div><script>d.append(document.createElement('a'));"
                "d.firstChild.append(document.createElement('a'), 'x')</script>")
        << u"<div id=\"d\"><a></a><a></a>x</div><script>d.append(document.createElement('a'));"
           "d.firstChild.append(document.createElement('a'), 'x')</script>"_s;
    // Web components: their open shadow trees, nested ones too, come as declarative ones, with their
    // addresses resolved.
    const QByteArray components =
        "<script>const root = card.attachShadow({mode: 'open'});"
        "root.innerHTML = '<p>in <img src=\"dot.gif\"></p><x-inner></x-inner><slot></slot>';"
        "root.querySelector('x-inner').attachShadow({mode: 'open'}).innerHTML = '<b>deep</b>';"
        "</script>";
    // The shadow root's img src is expected as the server's absolute /dot.gif, resolved like any
    // other address.
    QTest::addRow("open shadow trees")
        << page("<x-card id=card><span>light</span></x-card>" + components)
        << u"<x-card id=\"card\"><template shadowrootmode=\"open\"><p>in <img src=\"%1\"></p><x-inner>"
           "<template shadowrootmode=\"open\"><b>deep</b></template></x-inner><slot></slot></template>"
           "<span>light</span></x-card>"_s.arg(m_server->url(u"/dot.gif"_s)) +
               QString::fromUtf8(components);
}

void TestChromiumView::readsTheBodyOfALoadedPage()
{
    QFETCH(QByteArray, served);
    QFETCH(QString, body);
    // Each row gets its own path from its data tag, spaces turned into hyphens, so no row reads a
    // page served for another.
    const QString path =
        QStringLiteral("/body-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    m_server->setPage(path, served);

    m_loading->navigate(m_server->url(path));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), body);
}

void TestChromiumView::resolvesRelativeAddresses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // {o} stands for the server's origin

    QTest::addRow("relative") << QByteArray("<a href=\"next.html\">n</a>")
                              << u"<a href=\"{o}/dir/sub/next.html\">n</a>"_s;
    QTest::addRow("parent folder") << QByteArray("<img src=\"../pictures/a.gif\" alt=\"\">")
                                   << u"<img src=\"{o}/dir/pictures/a.gif\" alt=\"\">"_s;
    QTest::addRow("root-relative and query")
        << QByteArray("<a href=\"/top.html\">t</a><a href=\"?page=2\">2</a>")
        << u"<a href=\"{o}/top.html\">t</a><a href=\"{o}/dir/sub/page.html?page=2\">2</a>"_s;
    // A protocol-relative address takes the page's http scheme.
    QTest::addRow("protocol-relative") << QByteArray("<a href=\"//other.example/x\">x</a>")
                                       << u"<a href=\"http://other.example/x\">x</a>"_s;
    // A base element changes where later relative addresses resolve, and its own href is resolved
    // against the page.
    QTest::addRow("base href") << QByteArray("<base href=\"/elsewhere/\"><a href=\"b.html\">b</a>")
                               << u"<base href=\"{o}/elsewhere/\"><a href=\"{o}/elsewhere/b.html\">b</a>"_s;
    QTest::addRow("kept: fragment, empty, schemes")
        << QByteArray("<a href=\"#intro\">f</a><a href=\"\">e</a><a href=\"javascript:void(0)\">j</a>"
                      "<a href=\"mailto:a@b.example\">m</a><a href=\"https://example.org/x\">h</a>")
        << u"<a href=\"#intro\">f</a><a href=\"\">e</a><a href=\"javascript:void(0)\">j</a>"
           "<a href=\"mailto:a@b.example\">m</a><a href=\"https://example.org/x\">h</a>"_s;
    // Commas inside a data: URL do not split srcset candidates; only the two relative candidates
    // are resolved, and their spacing is kept.
    QTest::addRow("srcset with data: commas")
        << QByteArray("<img srcset=\"a.gif 1x, data:image/gif;base64,R0lGODlhAQABAAAAACw= 2x,b.gif  3x\">")
        << u"<img srcset=\"{o}/dir/sub/a.gif 1x, data:image/gif;base64,R0lGODlhAQABAAAAACw= 2x,{o}/dir/sub/b.gif  3x\">"_s;
    QTest::addRow("upper-case names") << QByteArray("<A HREF=\"up.html\">u</A>")
                                      << u"<a href=\"{o}/dir/sub/up.html\">u</a>"_s;
    QTest::addRow("svg") << QByteArray("<svg><use href=\"icons.svg#star\"/><a xlink:href=\"doc.html\">d</a></svg>")
                         << u"<svg><use href=\"{o}/dir/sub/icons.svg#star\"></use>"
                            "<a xlink:href=\"{o}/dir/sub/doc.html\">d</a></svg>"_s;
    QTest::addRow("style attribute") << QByteArray("<div style=\"background: url(&quot;bg.gif&quot;)\">x</div>")
                                     << u"<div style=\"background: url(&quot;{o}/dir/sub/bg.gif&quot;)\">x</div>"_s;
    // Only the url() in a real rule is resolved; those inside a CSS comment and inside a string
    // are left alone.
    QTest::addRow("style element")
        << QByteArray(
               "<style>.x { background: url( ../bg.gif ) } /* url(c.gif) */ .y::after { content: \"url(s.gif)\" }"
               "</style>")
        << u"<style>.x { background: url( {o}/dir/bg.gif ) } /* url(c.gif) */ .y::after { content: \"url(s.gif)\" }"
           "</style>"_s;
    QTest::addRow("template and noscript kept")
        << QByteArray("<template><a href=\"t.html\">t</a></template><noscript><a href=\"n.html\">n</a></noscript>")
        << u"<template><a href=\"t.html\">t</a></template><noscript><a href=\"n.html\">n</a></noscript>"_s;
    // ping holds a space-separated list whose entries are each resolved; href on a div is no
    // address attribute and stays.
    QTest::addRow("other address attributes")
        << QByteArray("<form action=\"send\"><button formaction=\"alt\">b</button></form><blockquote cite=\"c.html\">"
                      "q</blockquote><table background=\"t.gif\"></table><a ping=\"/p1  p2\" href=\"x\">x</a>"
                      "<div href=\"not-an-address\"></div>")
        << u"<form action=\"{o}/dir/sub/send\"><button formaction=\"{o}/dir/sub/alt\">b</button></form>"
           "<blockquote cite=\"{o}/dir/sub/c.html\">q</blockquote><table background=\"{o}/dir/sub/t.gif\"></table>"
           "<a ping=\"{o}/p1  {o}/dir/sub/p2\" href=\"{o}/dir/sub/x\">x</a><div href=\"not-an-address\"></div>"_s;
    // The parser normalises a few things, such as a < in an attribute becoming &lt; and the first
    // newline of a textarea being dropped; the address inside script text is not touched.
    QTest::addRow("everything else byte for byte")
        << QByteArray(
               "<p title=\"a<b>&amp;&nbsp;&quot;'\">t&lt;&nbsp;&amp; \xc3\xbc</p><!-- note -->"
               "<script>var s = \"<a href='in-script.html'>\";</script><math><mi>x</mi></math><br>"
               "<xmp><b></xmp><textarea>\nz</textarea><custom-thing src=\"c\"></custom-thing><a href=\"z.html\">z</a>")
        << u"<p title=\"a&lt;b&gt;&amp;&nbsp;&quot;'\">t&lt;&nbsp;&amp; ü</p><!-- note -->"
           "<script>var s = \"<a href='in-script.html'>\";</script><math><mi>x</mi></math><br>"
           "<xmp><b></xmp><textarea>z</textarea><custom-thing src=\"c\"></custom-thing><a href=\"{o}/dir/sub/z.html\">z</a>"_s;
}

void TestChromiumView::resolvesRelativeAddresses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // Served two folders deep, so relative, parent-folder and root-relative addresses each resolve
    // to a different place.
    m_server->setPage(QStringLiteral("/dir/sub/page.html"), page(body));
    m_loading->navigate(m_server->url(QStringLiteral("/dir/sub/page.html")));
    QVERIFY(waitUntilComplete(*m_loading));
    // {o} becomes the server's origin, the url of an empty path.
    QCOMPARE(m_loading->bodyInnerHtml(), expected.replace(u"{o}"_s, m_server->url(QString())));
}

void TestChromiumView::readingChangesNothingThePageCouldSee()
{
    // The observer retitles the page on any DOM change and the custom element's constructor
    // appends '+', so a title still "t" afterwards shows that reading changed no DOM and built no
    // element.
    m_server->setPage(QStringLiteral("/watched/page.html"),
                      page("<a href=\"w.html\" style=\"background: url(w.gif)\">w</a><x-watch></x-watch><script>"
                           "new MutationObserver(records => { document.title = 'seen ' + records.length; })"
                           ".observe(document.body, {subtree: true, childList: true, attributes: true,"
                           " characterData: true});"
                           "customElements.define('x-watch', class extends HTMLElement {"
                           " constructor() { super(); document.title += '+'; } });"
                           "document.title = 't';</script>"));
    m_loading->navigate(m_server->url(QStringLiteral("/watched/page.html")));
    QVERIFY(waitUntilComplete(*m_loading));
    // The text returned has the href and the style's url resolved, while the live attribute
    // checked below stays relative.
    QVERIFY(m_loading->bodyInnerHtml().startsWith(u"<a href=\"%1\" style=\"background: url(%2)\">"_s.arg(
        m_server->url(QStringLiteral("/watched/w.html")), m_server->url(QStringLiteral("/watched/w.gif")))));
    QTest::qWait(100); // observers are told after the current task
    QCOMPARE(m_loading->evaluate(u"document.title"_s).toString(), u"t"_s);
    QCOMPARE(m_loading->evaluate(u"document.querySelector('a').getAttribute('href')"_s).toString(), u"w.html"_s);
}

void TestChromiumView::loadsPicturesAsAVisibleTabDoes()
{
    // A page that hides the pictures that fail keeps those that load; one that swaps in a fallback
    // for a failed picture completes once the fallback has loaded (were pictures never fetched,
    // the fallback would fail too, again and again, and the page would never complete).
    m_server->setPage(QStringLiteral("/pictures/dot.gif"), dot, "image/gif");
    m_server->setPage(QStringLiteral("/hides-failed"),
                      page("<img src=\"/pictures/dot.gif\" onerror=\"this.style.display = 'none'\">"));
    m_server->setPage(QStringLiteral("/swaps-failed"),
                      page("<img src=\"/pictures/missing.gif\" onerror=\"this.src = '/pictures/dot.gif'\">"));
    // The natural width and display of the first picture; "1,inline" means it loaded and is still
    // shown.
    const QString shown = u"[document.images[0].naturalWidth, getComputedStyle(document.images[0]).display].join()"_s;

    m_loading->navigate(m_server->url(QStringLiteral("/hides-failed")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->evaluate(shown).toString(), u"1,inline"_s);

    m_loading->navigate(m_server->url(QStringLiteral("/swaps-failed")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->evaluate(shown).toString(), u"1,inline"_s);
}

void TestChromiumView::tellsTheServersAnswerAndASiteCheck()
{
    TestHttpServer::Response check;
    check.status = 503;
    // Headers the view is expected to hand back through serverAnswer.
    check.headers = {{"Retry-After", "7"}, {"ETag", "\"c1\""}};
    check.body = "<!DOCTYPE html><title>Just a moment...</title><div id=challenge-running>Checking your browser"
                 "</div>";
    m_server->setResponse(u"/check"_s, check);
    // An article about such checks is no check.
    m_server->setPage(u"/article"_s, page("<h1>Checking your browser before accessing a site</h1><p>" +
                                         QByteArray(4000, 'w') + "</p>"));
    ChromiumView view(m_browser);
    view.navigate(m_server->url(u"/check"_s));
    QVERIFY(waitUntilComplete(view));
    const LoadingView::ServerAnswer answer = view.serverAnswer();
    QCOMPARE(answer.status, 503);
    QCOMPARE(answer.retryAfter, u"7"_s);
    QCOMPARE(answer.etag, u"\"c1\""_s);
    // challenge gives the page's title as a quoted string.
    QCOMPARE(view.challenge(), u"\"Just a moment...\""_s);
    view.navigate(m_server->url(u"/article"_s));
    QVERIFY(waitUntilComplete(view));
    QCOMPARE(view.serverAnswer().status, 200);
    QCOMPARE(view.challenge(), QString());
}

void TestChromiumView::settlesOnceItsNetworkIsQuiet()
{
    // The article arrives after the load, in two requests one after the other.
    m_server->setDelayedPage(u"/settle/part-1"_s, "first ", 150ms);
    m_server->setDelayedPage(u"/settle/part-2"_s, "second", 150ms);
    // The fetches start only in onload, so the load is complete before either part arrives; the
    // test waits for settling instead.
    m_server->setPage(u"/settle/page"_s, page("<p id=a>Loading\xe2\x80\xa6</p><script>onload = async () => {"
                                              " a.textContent = await (await fetch('part-1')).text();"
                                              " a.textContent += await (await fetch('part-2')).text(); }</script>"));
    ChromiumView view(m_browser);
    // 30 s leaves ample room for the two 150 ms requests.
    view.setLoadOptions({.settleLimit = 30s});
    view.navigate(m_server->url(u"/settle/page"_s));
    QVERIFY(waitUntilSettled(view));
    // startsWith, because the script element follows the paragraph.
    QVERIFY2(view.bodyInnerHtml().startsWith(u"<p id=\"a\">first second</p>"_s), qPrintable(view.bodyInnerHtml()));
}

void TestChromiumView::loadsThePicturesBelowTheFoldAndGivesThePageBack()
{
    m_server->setPage(u"/reveal/lazy.gif"_s, dot, "image/gif");
    m_server->setPage(u"/reveal/swapped.gif"_s, dot, "image/gif");
    // The 4000-pixel blocks put both pictures far below the first screen: one lazy-loading, one
    // whose real address an IntersectionObserver sets once it is visible; onload then scrolls to
    // 40 pixels.
    m_server->setPage(
        u"/reveal/page"_s,
        page("<div style=\"height: 4000px\"></div><img id=lazy loading=lazy src=\"lazy.gif\">"
             "<div style=\"height: 4000px\"></div><img id=swap data-src=\"swapped.gif\" src=\"data:image/gif;base64,"
             "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\"><script>"
             "new IntersectionObserver(entries => entries.forEach(e => { if (e.isIntersecting)"
             " e.target.src = e.target.dataset.src; })).observe(swap);"
             "onload = () => scrollTo(0, 40);</script>"));
    ChromiumView view(m_browser);
    // With revealLimit set, settling is expected to also load the pictures below the fold.
    view.setLoadOptions({.settleLimit = 30s, .revealLimit = 30s});
    view.navigate(m_server->url(u"/reveal/page"_s));
    QVERIFY(waitUntilSettled(view));
    // Exactly one request: the lazy picture is fetched once and not again when the page is given
    // back.
    QCOMPARE(m_server->requestCount(u"/reveal/lazy.gif"_s), 1);
    QVERIFY(view.bodyInnerHtml().contains(u"src=\"%1\""_s.arg(m_server->url(u"/reveal/swapped.gif"_s))));
    // The view is back at its size, and the page where it stood.
    QCOMPARE(view.evaluate(u"[innerHeight < 1000, scrollY, lazy.naturalWidth, swap.naturalWidth].join()"_s).toString(),
             u"true,40,1,1"_s);
}

void TestChromiumView::neverReportsThePreviousDocumentAsComplete()
{
    m_server->setPage(QStringLiteral("/first"), page("<p>first</p>"));
    // Delayed 1.5 s, so the first page is still the document when the check right after navigate
    // runs.
    m_server->setDelayedPage(QStringLiteral("/second"), page("<p>second</p>"), 1500ms);
    m_loading->navigate(m_server->url(QStringLiteral("/first")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>first</p>"_s);

    m_loading->navigate(m_server->url(QStringLiteral("/second")));
    // Right after navigate the view must not report the old, complete page.
    QVERIFY(m_loading->readyState() != LoadingView::Complete);
    // The first time the view reports complete, its document is the new page.
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>second</p>"_s);
}

void TestChromiumView::aNewNavigationSupersedesTheOneInFlight()
{
    m_server->setDelayedPage(QStringLiteral("/superseded"), page("<p>A</p>"), 1000ms);
    m_server->setPage(QStringLiteral("/superseding"), page("<p>B</p>"));
    m_loading->navigate(m_server->url(QStringLiteral("/superseded")));
    // Waits until the server has the request, so the first navigation is really in flight when the
    // second starts.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/superseded")), 1, loadTimeout);
    m_loading->navigate(m_server->url(QStringLiteral("/superseding")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>B</p>"_s);
    // Once A's answer has come and gone, B is still the document.
    QTest::qWait(1300);
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>B</p>"_s);
}

void TestChromiumView::reportsAFailedLoadInsteadOfAPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("description");

    // A free port closed again, so the connection is refused.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    QTest::addRow("refused port")
        << refused
        << QStringLiteral("Could not load %1: the connection was refused (net::ERR_CONNECTION_REFUSED)").arg(refused);
    // The reserved .invalid domain never resolves.
    QTest::addRow("name not resolved")
        << u"http://quiltpage-test.invalid/"_s
        << u"Could not load http://quiltpage-test.invalid/: no server of that name was found "
           "(net::ERR_NAME_NOT_RESOLVED)"_s;
    // An unclosed IPv6 bracket cannot be parsed, and its description carries no net:: code.
    QTest::addRow("invalid address") << u"http://[::1"_s << u"Could not load http://[::1: the address is not valid"_s;
    // An empty address is shown as "" in the description.
    QTest::addRow("empty address") << QString() << u"Could not load \"\": the address is not valid"_s;
    QTest::addRow("no content (204)") << m_server->url(QStringLiteral("/no-content"))
                                      << QStringLiteral(
                                             "Could not load %1: the load ended without a page (net::ERR_ABORTED)")
                                             .arg(m_server->url(QStringLiteral("/no-content")));
    QTest::addRow("download") << m_server->url(QStringLiteral("/download"))
                              << QStringLiteral(
                                     "Could not load %1: it is a download, which is not taken (net::ERR_ABORTED)")
                                     .arg(m_server->url(QStringLiteral("/download")));
    // Set up here because the row's expected text needs the refused address; the page replaces
    // itself with it.
    m_server->setPage(QStringLiteral("/goes-on"),
                      page("<p>on its way</p><script>location.replace('" + refused.toUtf8() + "')</script>"));
    QTest::addRow("a page that goes on to an address that cannot load")
        << m_server->url(QStringLiteral("/goes-on"))
        << QStringLiteral("Could not load %1: it went on to %2, which could not be loaded: the connection was "
                          "refused (net::ERR_CONNECTION_REFUSED)")
               .arg(m_server->url(QStringLiteral("/goes-on")), refused);
    // A bare path is loaded as a file: address.
    QTest::addRow("missing file") << u"/nonexistent/quiltpage/page.html"_s
                                  << u"Could not load file:///nonexistent/quiltpage/page.html: there is no such file "
                                     "(net::ERR_FILE_NOT_FOUND)"_s;
}

void TestChromiumView::reportsAFailedLoadInsteadOfAPage()
{
    QFETCH(QString, address);
    QFETCH(QString, description);
    // Set up for each row, since the data function only names these paths: a 204 with no body, and
    // a download marked as an attachment.
    TestHttpServer::Response noContent;
    noContent.status = 204;
    m_server->setResponse(QStringLiteral("/no-content"), noContent);
    TestHttpServer::Response download;
    download.contentType = "application/octet-stream";
    download.headers = {{"Content-Disposition", "attachment; filename=\"data.bin\""}};
    download.body = QByteArray(100000, 'd');
    m_server->setResponse(QStringLiteral("/download"), download);
    m_server->setPage(QStringLiteral("/before-failure"), page("<p>previous page</p>"));

    // A page is loaded first: it must not come back in place of the failed one.
    m_loading->navigate(m_server->url(QStringLiteral("/before-failure")));
    QVERIFY(waitUntilComplete(*m_loading));
    m_loading->navigate(address);
    QVERIFY(waitUntilComplete(*m_loading));
    // A page that goes on by itself may be read before it does.
    QTRY_VERIFY_WITH_TIMEOUT(failureOf([this] { m_loading->bodyInnerHtml(); }).thrown, 10000);
    // After the wait the failure is read once more for its number and text.
    const Caught failure = failureOf([this] { m_loading->bodyInnerHtml(); });
    QCOMPARE(failure.number, int(Failure::PageLoadFailed));
    QCOMPARE(failure.description, description);
    // It stays failed: the error page that Chromium shows (and may reload) never becomes the document.
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    QCOMPARE(failureOf([this] { m_loading->bodyInnerHtml(); }).description, description);
}

void TestChromiumView::stopEndsAHangingLoad()
{
    m_server->setPage(QStringLiteral("/before-hang"), page("<p>previous page</p>"));
    // The hanging page never answers, so only stop can end the load.
    m_server->setHangingPage(QStringLiteral("/hang"));
    m_loading->navigate(m_server->url(QStringLiteral("/before-hang")));
    QVERIFY(waitUntilComplete(*m_loading));

    m_loading->navigate(m_server->url(QStringLiteral("/hang")));
    // Stop is sent only once the request has reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/hang")), 1, loadTimeout);
    QVERIFY(m_loading->readyState() != LoadingView::Complete);
    m_loading->stop();
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    const Caught failure = failureOf([this] { m_loading->bodyInnerHtml(); });
    QCOMPARE(failure.number, int(Failure::PageLoadFailed));
    // A stop before any page arrived is reported as a timeout.
    QCOMPARE(failure.description,
             QStringLiteral("Could not load %1: timed out (the load was stopped before the page arrived)")
                 .arg(m_server->url(QStringLiteral("/hang"))));

    // The view goes on working.
    m_loading->navigate(m_server->url(QStringLiteral("/before-hang")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>previous page</p>"_s);
}

void TestChromiumView::stopTakesAnUnfinishedPageAsItStands()
{
    TestHttpServer::Response unfinished;
    // The body is left open, with no closing tags, and the response is never finished.
    unfinished.body = "<!DOCTYPE html><html><body><p>first part</p><noscript><img src=\"n.png\" alt=\"n\"></noscript>";
    unfinished.unfinished = true;
    m_server->setResponse(QStringLiteral("/unfinished"), unfinished);
    m_loading->navigate(m_server->url(QStringLiteral("/unfinished")));
    // Committed, but still loading: the rest never comes.
    QTRY_VERIFY_WITH_TIMEOUT(!failureOf([this] { m_loading->bodyInnerHtml(); }).thrown, loadTimeout);
    QVERIFY(m_loading->readyState() != LoadingView::Complete);
    m_loading->stop();
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    // Its scripts stopped, its <noscript> is still written as a page that runs them writes it.
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>first part</p><noscript><img src=\"n.png\" alt=\"n\"></noscript>"_s);
}

void TestChromiumView::answersDialogsWithoutStalling_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("shown");
    // Each dialog is answered at once: alert dismissed, confirm accepted, prompt given its
    // proposed default.
    QTest::addRow("alert on load") << QByteArray("alert('hello'); out('after alert');") << u"after alert"_s;
    QTest::addRow("confirm") << QByteArray("out(String(confirm('sure?')));") << u"true"_s;
    QTest::addRow("prompt") << QByteArray("out(prompt('name?', 'proposed'));") << u"proposed"_s;
    QTest::addRow("alert from a timer") << QByteArray("setTimeout(() => { alert('late'); out('done'); }, 50);")
                                        << u"done"_s;
}

void TestChromiumView::answersDialogsWithoutStalling()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, shown);
    const QString path =
        QStringLiteral("/dialog-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    m_server->setPage(path,
                      page("<p id=out></p><script>function out(t) { document.getElementById('out').textContent = t; }" +
                           script + "</script>"));
    m_loading->navigate(m_server->url(path));
    QVERIFY(waitUntilComplete(*m_loading));
    // QTRY, because the timer row writes its result 50 ms after the load.
    QTRY_COMPARE_WITH_TIMEOUT(m_loading->evaluate(u"document.getElementById('out').textContent"_s).toString(), shown,
                              loadTimeout);
}

void TestChromiumView::loadingViewIsAVisibleWindowSizedPage()
{
    m_server->setPage(QStringLiteral("/visible"), page("<p>visible</p>"));
    // However many load at once, each is a visible, focused tab: its timers are never throttled.
    std::vector<std::unique_ptr<ChromiumView>> more;
    // Three more views on the same browser, so four pages load at the same time.
    for (int i = 0; i < 3; ++i)
        more.push_back(std::make_unique<ChromiumView>(m_browser));
    std::vector<ChromiumView*> views{m_loading.get()};
    for (const auto& view : more)
        views.push_back(view.get());
    for (ChromiumView* view : views)
        view->navigate(m_server->url(QStringLiteral("/visible")));
    for (ChromiumView* view : views) {
        QVERIFY(waitUntilComplete(*view));
        QCOMPARE(view->evaluate(u"document.visibilityState"_s).toString(), u"visible"_s);
        QCOMPARE(view->evaluate(u"document.hasFocus()"_s).toBool(), true);
        // Each page sees a 1280 x 800 window.
        QCOMPARE(view->evaluate(u"window.outerWidth + 'x' + window.outerHeight"_s).toString(), u"1280x800"_s);
    }

    // A page that leaves with a "really leave?" handler does not hold up the next navigation.
    m_server->setPage(
        QStringLiteral("/leave"),
        page("<script>addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'x'; });"
             "</script>"));
    // The handler asks to stay on the page; the next navigate must go through anyway.
    m_loading->navigate(m_server->url(QStringLiteral("/leave")));
    QVERIFY(waitUntilComplete(*m_loading));
    m_loading->navigate(m_server->url(QStringLiteral("/visible")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>visible</p>"_s);
}

void TestChromiumView::carriesALargeDocumentIntact()
{
    // 25 MB of markup with non-ASCII text and characters JSON must escape, out of a served page.
    QString chunk = QStringLiteral("<p class=\"c\">Grüße \\ \"quoted\" \t tab ☃ &amp; 東京</p>");
    QString markup;
    // 25 MiB at 2 bytes per QChar is 13107200 characters, more than the 12 MiB characters built,
    // so the loop never reallocates.
    markup.reserve(25 * 1024 * 1024 / 2);
    // Stops at the first size of at least 12 * 1024 * 1024 characters, about 24 MiB as UTF-16.
    while (markup.size() < 12 * 1024 * 1024)
        markup += chunk;
    m_server->setPage(QStringLiteral("/large"), page(markup.toUtf8()));
    m_loading->navigate(m_server->url(QStringLiteral("/large")));
    QVERIFY(waitUntilComplete(*m_loading));
    const QString body = m_loading->bodyInnerHtml();
    // Sizes are compared first, so a length mismatch fails with a short message.
    QCOMPARE(body.size(), markup.size());
    // QVERIFY rather than QCOMPARE, so a failure does not print two huge strings.
    QVERIFY(body == markup);
}

void TestChromiumView::aDeadBrowserFailsTheCallsAndIsReplaced()
{
    m_server->setPage(QStringLiteral("/alive"), page("<p>alive</p>"));
    m_loading->navigate(m_server->url(QStringLiteral("/alive")));
    QVERIFY(waitUntilComplete(*m_loading));
    const qint64 oldPid = m_browser->processId();
    QVERIFY(oldPid > 0);

    // SIGKILL gives the browser no chance to end its pages; the view learns of it at the next
    // call.
    QCOMPARE(::kill(static_cast<pid_t>(oldPid), SIGKILL), 0);
    const Caught loading = failureOf([this] { m_loading->bodyInnerHtml(); });
    QCOMPARE(loading.number, int(Failure::PageLost));
    // Signal 9 is SIGKILL, the one sent above.
    QCOMPARE(loading.description, u"The browser ended unexpectedly (killed by signal 9)"_s);
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    // The dead browser is dropped: processId is 0 until a new one starts.
    QCOMPARE(m_browser->processId(), 0);

    // The next navigation starts a new browser, and the views get pages of their own in it.
    m_loading->navigate(m_server->url(QStringLiteral("/alive")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>alive</p>"_s);
    QVERIFY(m_browser->processId() > 0);
    QVERIFY(m_browser->processId() != oldPid);

    // A death that no call has noticed yet: the navigation itself finds it and starts a new browser.
    const qint64 secondPid = m_browser->processId();
    QCOMPARE(::kill(static_cast<pid_t>(secondPid), SIGKILL), 0);
    // Waited for without the event loop, which would let the view read the EOF first, and until
    // the whole process has exited (its main thread shows as a zombie earlier), without reaping it.
    QElapsedTimer clock;
    clock.start();
    // waitid with WNOWAIT reports the exit without reaping the child, which is left for the
    // browser object; WNOHANG keeps the loop polling.
    siginfo_t exited = {};
    while (clock.elapsed() < loadTimeout &&
           (waitid(P_PID, static_cast<id_t>(secondPid), &exited, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            exited.si_pid != secondPid))
        QTest::qSleep(10);
    // Fails if time ran out before the exit was seen.
    QCOMPARE(qint64(exited.si_pid), secondPid);
    // No call has noticed this death, so navigate itself must find it and start a new browser.
    m_loading->navigate(m_server->url(QStringLiteral("/alive")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>alive</p>"_s);
    QVERIFY(m_browser->processId() != secondPid);
}

void TestChromiumView::aBrowserKilledDuringACallFailsThatCall()
{
    m_server->setPage(QStringLiteral("/before-kill"), page("<p>before</p>"));
    m_loading->navigate(m_server->url(QStringLiteral("/before-kill")));
    QVERIFY(waitUntilComplete(*m_loading));
    // Stopped renderers answer nothing, so the call below is still waiting when the kill comes. (A
    // page's own busy script would not do: the browser interrupts it to answer.)
    const qint64 pid = m_browser->processId();
    // There must be renderers to stop, or the call below would not hang.
    QVERIFY(!liveGroupMembers(pid, "--type=renderer").isEmpty());
    signalRenderers(pid, SIGSTOP);
    // Kills the browser from another thread after half a second, while the main thread is blocked
    // in bodyInnerHtml.
    std::thread killer([pid] {
        std::this_thread::sleep_for(500ms);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    const Caught failure = failureOf([this] { m_loading->bodyInnerHtml(); });
    // Joined before any check, since a failing QCOMPARE returns from the function and destroying a
    // joinable std::thread calls std::terminate.
    killer.join();
    QCOMPARE(failure.number, int(Failure::PageLost));
    QCOMPARE(failure.description, u"The browser ended unexpectedly (killed by signal 9)"_s);

    m_server->setPage(QStringLiteral("/after-kill"), page("<p>after</p>"));
    m_loading->navigate(m_server->url(QStringLiteral("/after-kill")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>after</p>"_s);
}

void TestChromiumView::aCrashedRendererLosesThePagesVisibly()
{
    m_server->setPage(QStringLiteral("/before-crash"), page("<p>before</p>"));
    m_loading->navigate(m_server->url(QStringLiteral("/before-crash")));
    QVERIFY(waitUntilComplete(*m_loading));
    const qint64 browser = m_browser->processId();

    // Only the renderers die; the browser process itself lives on.
    signalRenderers(browser, SIGKILL);
    const Caught crashed = failureOf([this] {
        QElapsedTimer clock;
        clock.start();
        // Reads until a call throws; if none does within loadTimeout the lambda returns normally
        // and the checks below fail.
        while (clock.elapsed() < loadTimeout) { // until the browser has told of the crash
            m_loading->bodyInnerHtml();
            QTest::qWait(50);
        }
    });
    QCOMPARE(crashed.number, int(Failure::PageLost));
    QCOMPARE(crashed.description, QStringLiteral("The page %1 crashed the browser's renderer")
                                      .arg(m_server->url(QStringLiteral("/before-crash"))));
    // A renderer crash does not restart the browser.
    QCOMPARE(m_browser->processId(), browser);

    // The same page takes a new navigation.
    m_loading->navigate(m_server->url(QStringLiteral("/before-crash")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p>before</p>"_s);
}

void TestChromiumView::aCallPastItsDeadlineFails()
{
    ChromiumBrowser::Options options = testOptions();
    // A short timeout, so the stopped renderer makes the call fail within seconds.
    options.callTimeout = 3s;
    const auto browser = std::make_shared<ChromiumBrowser>(options);
    ChromiumView view(browser);
    m_server->setPage(QStringLiteral("/deadline"), page("<p>deadline</p>"));
    view.navigate(m_server->url(QStringLiteral("/deadline")));
    QVERIFY(waitUntilComplete(view));

    signalRenderers(browser->processId(), SIGSTOP);
    const Caught failure = failureOf([&view] { view.bodyInnerHtml(); });
    // The renderers go on before the checks, so the late answer does arrive and the next call must
    // not take it for its own.
    signalRenderers(browser->processId(), SIGCONT);
    QCOMPARE(failure.number, int(Failure::BrowserTimeout));
    QCOMPARE(failure.description, u"The browser did not answer within 3 seconds"_s);
    // The late answer is dropped; the next call gets its own.
    QCOMPARE(view.bodyInnerHtml(), u"<p>deadline</p>"_s);
}

void TestChromiumView::aPageBusyInScriptIsStoppedAndTakenAsItStands()
{
    // The page tells the server through /busy-started that its endless loop is about to run.
    const QByteArray body = "<p>busy</p><script>onload = () => { fetch('/busy-started'); for (;;) {} };</script>";
    m_server->setPage(QStringLiteral("/busy"), page(body));
    m_loading->navigate(m_server->url(QStringLiteral("/busy")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/busy-started")), 1, loadTimeout);
    m_loading->stop();
    QCOMPARE(m_loading->readyState(), int(LoadingView::Complete));
    // Stop takes the page as it stands, its script element included as served.
    QCOMPARE(m_loading->bodyInnerHtml(), QString::fromUtf8(body));

    // The next page runs its scripts again.
    m_server->setPage(QStringLiteral("/after-busy"), page("<p id=x></p><script>x.textContent = 'ran'</script>"));
    m_loading->navigate(m_server->url(QStringLiteral("/after-busy")));
    QVERIFY(waitUntilComplete(*m_loading));
    QCOMPARE(m_loading->bodyInnerHtml(), u"<p id=\"x\">ran</p><script>x.textContent = 'ran'</script>"_s);
}

void TestChromiumView::aLongCallServesTheEventQueue()
{
    // A renderer that answers nothing holds the call; meanwhile the event queue is served, and what
    // it runs may shut the browser down (as closing the window does): the call then ends at once.
    ChromiumBrowser::Options options = testOptions();
    // Long enough that only the shutdown can end the call.
    options.callTimeout = 10min;
    const auto browser = std::make_shared<ChromiumBrowser>(options);
    ChromiumView view(browser);
    m_server->setPage(QStringLiteral("/held"), page("<p>held</p>"));
    view.navigate(m_server->url(QStringLiteral("/held")));
    QVERIFY(waitUntilComplete(view));
    const qint64 pid = browser->processId();
    const QString profile = browser->profilePath();

    signalRenderers(pid, SIGSTOP);
    bool served = false;
    // Fires while bodyInnerHtml is waiting, which shows that the call serves the event queue; the
    // shutdown from inside it ends the call.
    QTimer::singleShot(300ms, [&] {
        served = true;
        browser->shutdown();
    });
    const Caught failure = failureOf([&view] { view.bodyInnerHtml(); });
    QVERIFY(served);
    QCOMPARE(failure.description, u"The browser has been shut down"_s);
    // After the shutdown no member of the browser's process group lives and its profile is
    // removed.
    QCOMPARE(liveGroupMembers(pid), QStringList());
    QVERIFY(!QFileInfo::exists(profile));
}

void TestChromiumView::readsTheBrowsersNewsWhileTheEventLoopWaits()
{
    // Only the event loop runs here, no call on the view: the alert must still be answered, or
    // the page would never go on to fetch the next address.
    m_server->setPage(QStringLiteral("/alert-then-fetch"),
                      page("<script>alert('wait'); fetch('/after-alert');</script>"));
    m_server->setPage(QStringLiteral("/after-alert"), "ok", "text/plain");
    m_loading->navigate(m_server->url(QStringLiteral("/alert-then-fetch")));
    // QTRY_COMPARE runs the event loop between its checks, and that is all that runs here.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/after-alert")), 1, loadTimeout);
}

void TestChromiumView::theBrowserEndsWhenItsOwnerDies()
{
    // A copy of this program starts a browser and is then killed without any chance to clean up.
    m_server->setPage(QStringLiteral("/owner"), page("<p>owner</p>"));
    QProcess owner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable makes main run runBrowserOwner with this address instead of the tests.
    environment.insert(QStringLiteral("QUILTPAGE_TEST_BROWSER_OWNER"), m_server->url(QStringLiteral("/owner")));
    owner.setProcessEnvironment(environment);
    // Starts this same test program as the owner.
    owner.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(owner.waitForStarted(5000));
    const qint64 ownerPid = owner.processId();
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    // Reads until a whole line has come, the owner ends or time runs out; partial reads are
    // joined.
    while (!line.contains('\n') && clock.elapsed() < loadTimeout && owner.state() == QProcess::Running) {
        owner.waitForReadyRead(1000);
        line += owner.readAllStandardOutput();
    }
    // The line is "pid profile", as runBrowserOwner prints it.
    const QList<QByteArray> fields = line.trimmed().split(' ');
    QCOMPARE(fields.size(), 2);
    const qint64 pid = fields.at(0).toLongLong();
    const QString profile = QString::fromUtf8(fields.at(1));
    QVERIFY(!liveGroupMembers(pid).isEmpty());
    QVERIFY(QFileInfo(profile).isDir());

    // SIGKILL on the owner, so no destructor and no shutdown run in it.
    owner.kill();
    QVERIFY(owner.waitForFinished(5000));
    // The browser's group must end on its own once its owner is gone.
    QTRY_COMPARE_WITH_TIMEOUT(liveGroupMembers(pid), QStringList(), loadTimeout);
    // What it left is a stale profile now, and the next start's clean-up takes it away, with all
    // that browser put in the temporary folder.
    QVERIFY(QFileInfo(profile).isDir());
    ChromiumBrowser::removeStaleProfiles();
    QVERIFY(!QFileInfo::exists(profile));
    // Nothing named after the owner's pid is left in the temporary folder.
    QCOMPARE(temporaryFolderEntries(ownerPid), QStringList());
}

void TestChromiumView::aBrowserThatCannotStartFailsTheLoad_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("description");
    // The expected text ends with the system's message for a missing file.
    QTest::addRow("missing program")
        << u"/nonexistent/chromium"_s
        << u"The browser could not be started: /nonexistent/chromium: No such file or directory"_s;
    // /bin/false starts and ends at once with exit status 1.
    QTest::addRow("program that ends at once")
        << u"/bin/false"_s << u"The browser could not be started: it ended at once (exit status 1)"_s;
}

void TestChromiumView::aBrowserThatCannotStartFailsTheLoad()
{
    QFETCH(QString, executable);
    QFETCH(QString, description);
    ChromiumBrowser::Options options = testOptions();
    options.executable = executable;
    const auto browser = std::make_shared<ChromiumBrowser>(options);
    ChromiumView view(browser);
    view.navigate(m_server->url(QStringLiteral("/anything")));
    // A browser that cannot start ends the load at once; there is nothing to wait for.
    QCOMPARE(view.readyState(), int(LoadingView::Complete));
    const Caught failure = failureOf([&view] { view.bodyInnerHtml(); });
    QCOMPARE(failure.number, int(Failure::BrowserFailure));
    QCOMPARE(failure.description, description);
    // No browser is running after the failed start.
    QCOMPARE(browser->processId(), 0);
}

void TestChromiumView::anyTemporaryFolderWorks_data()
{
    QTest::addColumn<int>("length");
    // Lengths of the whole temporary folder path, from short to longer than a Unix socket path may
    // be.
    QTest::addRow("31 characters") << 31;
    QTest::addRow("90 characters") << 90;
    QTest::addRow("200 characters") << 200;
}

void TestChromiumView::anyTemporaryFolderWorks()
{
    // The browser's socket cannot lie in a profile this deep: its temporary folder goes elsewhere,
    // and goes with the profile.
    QFETCH(int, length);
    QTemporaryDir temp;
    // Pads the path with x's to exactly length characters: with a 20-character temp path, '/' plus
    // length - 21 x's.
    const QString folder = temp.path() + u'/' + QString(length - temp.path().size() - 1, u'x');
    QVERIFY(QDir().mkpath(folder));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // TMPDIR sends the browser's temporary files into the deep folder; the QTemporaryDir above was
    // made before the change.
    qputenv("TMPDIR", QFile::encodeName(folder));
    // Restores TMPDIR on every way out of the test, failed checks included.
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });
    // This program's profile-named folders in /tmp before the browser starts, to show later that
    // any it made there are gone.
    const QStringList shortFolderBefore = QDir(u"/tmp"_s).entryList({u"quiltpage-%1-*"_s.arg(getpid())}, QDir::Dirs);
    {
        // The inner block destroys view and browser before the folders are checked.
        const auto browser = std::make_shared<ChromiumBrowser>(testOptions());
        ChromiumView view(browser);
        m_server->setPage(u"/deep"_s, page("<p>deep</p>"));
        view.navigate(m_server->url(u"/deep"_s));
        QVERIFY(waitUntilComplete(view));
        QCOMPARE(view.bodyInnerHtml(), u"<p>deep</p>"_s);
    }
    // Nothing at all is left in the deep folder.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(u"/tmp"_s).entryList({u"quiltpage-%1-*"_s.arg(getpid())}, QDir::Dirs), shortFolderBefore);
}

void TestChromiumView::leavesNoProcessAndNoProfileBehind_data()
{
    QTest::addColumn<bool>("byShutdown");
    QTest::addRow("shutdown()") << true;
    QTest::addRow("destruction") << false;
}

void TestChromiumView::leavesNoProcessAndNoProfileBehind()
{
    QFETCH(bool, byShutdown);
    const QStringList temporaryBefore = temporaryFolderEntries();
    auto browser = std::make_shared<ChromiumBrowser>(testOptions());
    auto view = std::make_unique<ChromiumView>(browser);
    m_server->setPage(QStringLiteral("/short-lived"), page("<p>x</p>"));
    view->navigate(m_server->url(QStringLiteral("/short-lived")));
    QVERIFY(waitUntilComplete(*view));
    const qint64 pid = browser->processId();
    const QString profile = browser->profilePath();
    QVERIFY(pid > 0);
    QVERIFY(QFileInfo(profile).isDir());
    QVERIFY(!liveGroupMembers(pid).isEmpty());

    if (byShutdown) {
        browser->shutdown();
        // A second shutdown must do no harm.
        browser->shutdown();
        QCOMPARE(browser->processId(), 0);
        QCOMPARE(failureOf([&view] { view->bodyInnerHtml(); }).description, u"The browser has been shut down"_s);
        // After a shutdown, a navigation starts no browser: it completes at once and each read
        // fails the same way.
        view->navigate(m_server->url(QStringLiteral("/short-lived")));
        QCOMPARE(view->readyState(), int(LoadingView::Complete));
        QCOMPARE(failureOf([&view] { view->bodyInnerHtml(); }).description, u"The browser has been shut down"_s);
    } else {
        browser.reset(); // the view outlives its browser
        QCOMPARE(failureOf([&view] { view->bodyInnerHtml(); }).description, u"The browser has been shut down"_s);
    }
    // The browser is reaped (no zombie of ours), nothing of its group runs, its profile is gone.
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
    QCOMPARE(liveGroupMembers(pid), QStringList());
    QVERIFY(!QFileInfo::exists(profile));
    // The temporary folder holds the same entries of this program as before the browser started.
    QCOMPARE(temporaryFolderEntries(), temporaryBefore);
}

void TestChromiumView::removesOnlyStaleProfiles()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // A private TMPDIR, so removeStaleProfiles sees only the profiles made here.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });

    // A process that has ended: its pid names no one (or someone started later).
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    QVERIFY(ended > 0);
    waitpid(ended, nullptr, 0);
    QFile ownStat(QStringLiteral("/proc/self/stat"));
    QVERIFY(ownStat.open(QIODevice::ReadOnly));
    const QByteArray stat = ownStat.readAll();
    // The stat text after the command name's closing ')' and its space begins with field 3, so
    // index 19 is field 22, the process's start time in clock ticks.
    const QByteArray ownStart = stat.mid(stat.lastIndexOf(')') + 2).split(' ').at(19);

    // Profile names carry the owner's pid and start time: live matches this process exactly,
    // deadOwner names the ended child, reusedPid names this pid with a start time of 1 that is not
    // ours, and unrelated lacks the pattern.
    const QString live = QStringLiteral("quiltpage-%1-%2-aaaaaa").arg(getpid()).arg(QString::fromLatin1(ownStart));
    const QString deadOwner = QStringLiteral("quiltpage-%1-%2-bbbbbb").arg(ended).arg(12345);
    const QString reusedPid = QStringLiteral("quiltpage-%1-%2-cccccc").arg(getpid()).arg(1);
    const QString unrelated = QStringLiteral("quiltpage-notes");
    for (const QString& name : {live, deadOwner, reusedPid, unrelated}) {
        // Each folder gets a Default/Preferences file.
        QVERIFY(QDir(temp.path()).mkpath(name + QStringLiteral("/Default")));
        QFile file(temp.path() + u'/' + name + QStringLiteral("/Default/Preferences"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // What is left of the dead owner's browser still writes into its profile; the process group
    // named in the other stale profile is no longer its browser's (another process has the number).
    const auto leader = [](const QString& folder) {
        QDir().mkpath(folder + u"/Default"_s);
        const QByteArray cache = QFile::encodeName(folder + u"/Default/Cache"_s);
        const pid_t child = fork();
        if (child == 0) {
            // The child makes itself a process-group leader; the parent's setpgid on it below does
            // the same, so the group exists whichever of them runs first.
            setpgid(0, 0);
            for (;;) { // only calls that are safe after fork in a process with threads
                const int fd = open(cache.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0 && write(fd, "cache", 5) >= 0)
                    close(fd);
                usleep(1000);
            }
        }
        setpgid(child, child);
        return child;
    };
    const pid_t leftover = leader(temp.path() + u'/' + deadOwner);
    const pid_t stranger = leader(temp.path() + u"/unrelated-writer"_s);
    const auto startOf = [](pid_t pid) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        // The text after the last ')' starts with a space, so the first split element is empty and
        // index 20 is field 22, the start time, as for ownStart.
        return file.open(QIODevice::ReadOnly) ? file.readAll().split(')').last().split(' ').at(20) : QByteArray();
    };
    // deadOwner's browser.pid names the leftover writer with its true start time, so that writer
    // is that profile's browser.
    writeFile(temp.path() + u'/' + deadOwner + u"/browser.pid"_s,
              QByteArray::number(leftover) + ' ' + startOf(leftover));
    // reusedPid names the stranger with start time 1, which does not match, so the stranger must
    // not be taken for its browser.
    writeFile(temp.path() + u'/' + reusedPid + u"/browser.pid"_s, QByteArray::number(stranger) + " 1");
    // Gives both writers time to start writing.
    QTest::qWait(50);

    // Kills and reaps whichever writer is still unreaped, also when a check fails; WNOHANG giving
    // 0 means the child has not ended.
    const auto reap = qScopeGuard([&] {
        for (const pid_t child : {leftover, stranger}) {
            if (waitpid(child, nullptr, WNOHANG) == 0) { // not reaped yet
                ::kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    });

    ChromiumBrowser::removeStaleProfiles();
    int status = 0;
    // removeStaleProfiles has killed the leftover writer with SIGKILL; it is reaped here.
    QCOMPARE(waitpid(leftover, &status, WNOHANG), leftover);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QCOMPARE(waitpid(stranger, &status, WNOHANG), 0); // not touched
    QStringList left = QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected = {live, unrelated, u"unrelated-writer"_s};
    expected.sort();
    // Only the two stale profiles are removed; the live one, the unrelated name and the writer's
    // folder stay.
    QCOMPARE(left, expected);
}

// The owner process of theBrowserEndsWhenItsOwnerDies: loads a page, tells the browser's pid and
// profile, and waits to be killed (it gives up after a minute).
static int runBrowserOwner(const QString& address)
{
    const auto browser = std::make_shared<ChromiumBrowser>(testOptions());
    ChromiumView view(browser);
    view.navigate(address);
    if (!waitUntilComplete(view))
        return 1;
    // Prints one line, "pid profile", for the parent test to read.
    std::printf("%lld %s\n", static_cast<long long>(browser->processId()), qPrintable(browser->profilePath()));
    // stdout to a pipe is fully buffered, so without the flush the parent would not see the line.
    std::fflush(stdout);
    // Waits to be killed; after 60 s the owner ends by itself.
    std::this_thread::sleep_for(60s);
    return 0;
}

int main(int argc, char* argv[])
{
    // A QCoreApplication, as no widgets are used; it is built before the switch so both modes have
    // one.
    QCoreApplication app(argc, argv);
    // Set only by theBrowserEndsWhenItsOwnerDies when it starts this program as the owner.
    const QString ownerAddress = qEnvironmentVariable("QUILTPAGE_TEST_BROWSER_OWNER");
    if (!ownerAddress.isEmpty())
        return runBrowserOwner(ownerAddress);
    TestChromiumView test;
    // A hand-written main in place of QTEST_MAIN, so that the owner switch above can run first.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chromiumview.moc"
