/*
 * Tests quiltpage-join's book mode, where the links of a contents page choose the pages joined
 * into one HTML file. All tests share one TestHttpServer and one ChromiumBrowser. initTestCase
 * serves a small handbook under /docs, one of whose pages answers 204 and so fails, and
 * arguments() builds a join over the links of its index page into a file in a temporary folder.
 * Each test runs the join in this process through joinInProcess. It then reads the saved file, or
 * opens it in a ChromiumView and queries its DOM by script, checking the contents list, unique
 * ids, rewritten links and main-content extraction. The failure cases check the exit status and
 * the printed message.
 */
#include "cli/joininprocess.h"
#include "sources/sitelisting.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QByteArray page(const QByteArray& title, const QByteArray& body)
{
    // An empty title still gives an empty <title> element, which the usage page relies on.
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// The same picture and table in two pages: ids that collide once they stand in one file.
QByteArray shadedBoxAndField(const QByteArray& label)
{
    // Both pages use the ids "shade" and "name", so a join must rename the second copy and what
    // refers to it: fill, the style rule and headers. The escaped "<" checks that the style
    // sheet's text comes through unchanged.
    return "<svg width=\"10\" height=\"10\"><defs><linearGradient id=\"shade\"><stop offset=\"0\" stop-color=\"red\"/>"
           "</linearGradient></defs><style>rect&lt;b, .box { stroke: url(#shade) }</style>"
           "<rect class=\"box\" width=\"10\" height=\"10\" fill=\"url(#shade)\"/></svg>"
           "<table><tr><th id=\"name\">" +
           label + "</th></tr><tr><td headers=\"name\">x</td></tr></table>";
}

} // namespace

// A book from a contents page: its pages listed for the join, links among them kept within the
// file, a contents list, and each page's main content only. The joined file is looked at in the
// browser, as its reader sees it.
class BookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Pages set here stay served for every test.
    void initTestCase();
    void listsThePagesOfAContentsPage();
    void makesABookOfThem();
    void takesOnlyTheMainContent_data();
    void takesOnlyTheMainContent();
    void aContentsPageThatCannotBeReadIsAFailedPage();

private:
    JoinCommand::Arguments arguments(const QString& output) const;

    // Shared by all tests; takesOnlyTheMainContent adds pages to it while the tests run.
    TestHttpServer m_server;
    std::shared_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
};

void BookTest::initTestCase()
{
    // loopbackOnly keeps elsewhere.example from resolving, so external links are never loaded.
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());

    // The contents page builds its list of links by script.
    m_server.setPage(u"/docs/index.html"_s,
                     page("Handbook",
                          "<h1>Handbook</h1><nav id=\"toc\"></nav><script>"
                          "toc.innerHTML = [['intro.html', 'Introduction'], ['setup.html#install', 'Install'],"
                          " ['usage.html', 'Usage'], ['intro.html#why', 'Why'], ['empty.html', 'Empty'],"
                          " ['../blog/post.html', 'Blog'], ['https://elsewhere.example/a.html', 'Elsewhere'],"
                          " ['pictures/diagram.png', 'Diagram'], ['sources.zip', 'Sources']]"
                          ".map(([to, text]) => `<p><a href=\"${to}\">${text}</a></p>`).join('');"
                          "</script>"));
    // The header, nav and footer lie outside <main>. Its links reach another page's fragment, its
    // own #why and a page without a fragment.
    m_server.setPage(
        u"/docs/intro.html"_s,
        page("Introduction", "<header><nav><a href=\"index.html\">Home</a></nav></header><main>"
                             "<h1 id=\"top\">Introduction</h1><h2 id=\"why\">Why</h2><p>See <a id=\"to-install\" "
                             "href=\"setup.html#install\">installing</a>, <a href=\"#why\">why</a> and <a "
                             "href=\"usage.html\">usage</a>.</p>" +
                                 shadedBoxAndField("Your name") + "</main><footer>Site footer</footer>"));
    // Each link here covers one rewriting case, checked in makesABookOfThem: a fragment in the
    // same page, another page's fragment, a missing fragment, another site, the failed page and a
    // page not joined.
    m_server.setPage(u"/docs/setup.html"_s,
                     page("Setup", "<main><h1 id=\"top\">Setup</h1><h2 id=\"install\">Install</h2>" +
                                       shadedBoxAndField("Their name") +
                                       "<a id=\"self\" href=\"#install\">here</a>"
                                       "<a id=\"back\" href=\"intro.html#why\">back to why</a>"
                                       "<a id=\"nowhere\" href=\"intro.html#no-such-place\">nowhere</a>"
                                       "<a id=\"external\" href=\"https://elsewhere.example/x.html\">elsewhere</a>"
                                       "<a id=\"failed\" href=\"empty.html\">empty</a>"
                                       "<a id=\"unjoined\" href=\"unjoined.html\">not joined</a></main>"));
    // No title: the contents list names it by its first heading.
    m_server.setPage(u"/docs/usage.html"_s, page("", "<main><h1>Using it</h1><p><a id=\"to-contents\" "
                                                     "href=\"index.html\">contents</a></p></main>"));
    // Loads nothing: a page that fails.
    TestHttpServer::Response empty;
    // 204 with no body is how this page fails to load.
    empty.status = 204;
    m_server.setResponse(u"/docs/empty.html"_s, empty);
}

JoinCommand::Arguments BookTest::arguments(const QString& output) const
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(output);
    // LinksOf: the pages are the links found on the index page, not the index alone.
    arguments.sources = {{JoinCommand::Source::LinksOf, m_server.url(u"/docs/index.html"_s)}};
    return arguments;
}

void BookTest::listsThePagesOfAContentsPage()
{
    ChromiumView view(m_browser);
    view.setLoadOptions({.settleLimit = std::chrono::seconds(5)});
    QtEventQueue events;
    UrlSources::ViewSitePages site(view, events, std::chrono::seconds(60));
    const UrlSources::Listing found =
        UrlSources::contentsTree(site, m_server.url(u"/docs/index.html"_s), {}, 1, UrlSources::NoPageLimit, {});
    const QString docs = m_server.url(u"/docs/"_s);
    // The index comes first, and intro.html once although two links reach it with different
    // fragments. ../blog, the other site, the picture and the zip are not listed, and none counts
    // as left out.
    QCOMPARE(found.addresses, QStringList({docs + u"index.html"_s, docs + u"intro.html"_s, docs + u"setup.html"_s,
                                           docs + u"usage.html"_s, docs + u"empty.html"_s}));
    QCOMPARE(found.leftOut, 0);
}

void BookTest::makesABookOfThem()
{
    JoinCommand::Arguments book = arguments(u"book.html"_s);
    // usage.html is added again as a plain address, so it is joined twice: the contents list gives
    // it #quiltpage-4 and #quiltpage-5.
    book.sources.append({JoinCommand::Source::Address, m_server.url(u"/docs/usage.html"_s)}); // twice
    book.linkPages = true;
    book.contents = true;
    const auto [status, printed, listed] = joinInProcess(book, m_browser);
    // empty.html fails, so the run reports a failed step, yet the file is still saved and opened
    // below.
    QCOMPARE(status, int(JoinCommand::StepFailed)); // empty.html
    QVERIFY2(printed.contains(m_server.url(u"/docs/empty.html"_s)), qPrintable(printed));

    ChromiumView reader(m_browser);
    reader.navigate(QUrl::fromLocalFile(book.output).toString());
    // Polls for up to 60 s until the saved file has fully loaded in the reader.
    QTRY_COMPARE_WITH_TIMEOUT(reader.readyState(), int(LoadingView::Complete), 60000);
    const auto in = [&reader](const QString& expression) { return reader.evaluate(expression).toString(); };
    QCOMPARE(in(u"document.title"_s), u"Handbook"_s);

    // The contents list first, each page under its title or first heading.
    QCOMPARE(in(u"[...document.querySelectorAll('nav#quiltpage-contents a')].map(a => a.textContent + ' ' + "
                "a.getAttribute('href')).join(' | ')"_s),
             u"Handbook #quiltpage-1 | Introduction #quiltpage-2 | Setup #quiltpage-3 | Using it #quiltpage-4 | "
             "Using it #quiltpage-5"_s);
    // The contents nav must be the body's first element, before any page.
    QCOMPARE(in(u"document.body.firstElementChild.id"_s), u"quiltpage-contents"_s);

    // Every id once, and every link within the file leads to an element of it.
    QCOMPARE(in(u"(() => { const ids = [...document.querySelectorAll('[id]')].map(e => e.id);"
                " return String(ids.length === new Set(ids).size); })()"_s),
             u"true"_s);
    // Lists every in-file link whose fragment names neither an id nor a named anchor; the list
    // must be empty.
    QCOMPARE(in(u"[...document.querySelectorAll('a[href^=\"#\"]')].filter(a => !document.getElementById("
                "decodeURIComponent(a.hash.slice(1))) && !document.querySelector('a[name=\"' + a.hash.slice(1) + "
                "'\"]')).map(a => a.outerHTML).join()"_s),
             QString());
    // Each lands where it should: the element its fragment named, in the page it named.
    const auto target = [&in](const QString& link) {
        // Gives the link's href and the text of its target, or the target's markup when that has
        // no text, as the empty page anchors do.
        return in(u"(() => { const a = document.getElementById('%1');"
                  " const to = document.getElementById(decodeURIComponent(a.hash.slice(1)));"
                  " return a.getAttribute('href') + ' ' + (to.textContent || to.outerHTML); })()"_s.arg(link));
    };
    QCOMPARE(target(u"to-install"_s), u"#install Install"_s);
    QCOMPARE(target(u"self"_s), u"#install Install"_s);
    QCOMPARE(target(u"back"_s), u"#why Why"_s);
    // intro.html has no "no-such-place", so the link falls back to the anchor at that page's
    // start, quiltpage-2.
    QCOMPARE(target(u"nowhere"_s), u"#quiltpage-2 <a id=\"quiltpage-2\"></a>"_s);
    // index.html is the first page joined, so a link to it leads to quiltpage-1.
    QCOMPARE(target(u"to-contents"_s), u"#quiltpage-1 <a id=\"quiltpage-1\"></a>"_s);
    // Renamed ids, and what referred to them within their page.
    QCOMPARE(in(u"[...document.querySelectorAll('h1')].map(h => h.id).join()"_s), u",top,top-2,,"_s);
    // The second copy's gradient becomes shade-2, and its fill follows it.
    QCOMPARE(in(u"[...document.querySelectorAll('rect.box')].map(r => r.getAttribute('fill')).join()"_s),
             u"url(#shade),url(#shade-2)"_s);
    // A style sheet of an SVG picture keeps its text (a "<" in it included) within the picture.
    QCOMPARE(in(u"[...document.querySelectorAll('svg > style')].map(s => s.textContent).join(' | ')"_s),
             u"rect<b, .box { stroke: url(#shade) } | rect<b, .box { stroke: url(#shade-2) }"_s);
    // headers follows the renamed th id, so each cell still finds its own label.
    QCOMPARE(in(u"[...document.querySelectorAll('td[headers]')].map(d => document.getElementById(d.headers).textContent "
                "+ ':' + d.headers).join()"_s),
             u"Your name:name,Their name:name-2"_s);
    // Links elsewhere keep their addresses: other sites, pages not joined, and the page that failed.
    QCOMPARE(in(u"document.getElementById('external').getAttribute('href')"_s), u"https://elsewhere.example/x.html"_s);
    // Relative links to pages outside the book become absolute addresses on the server.
    QCOMPARE(in(u"document.getElementById('unjoined').getAttribute('href')"_s), m_server.url(u"/docs/unjoined.html"_s));
    QCOMPARE(in(u"document.getElementById('failed').getAttribute('href')"_s), m_server.url(u"/docs/empty.html"_s));
}

void BookTest::takesOnlyTheMainContent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("taken");
    const QByteArray around = "<header>header</header><nav>menu</nav>";
    QTest::addRow("the main element")
        << QByteArray(around + "<main class=\"m\"><p><a href=\"a.html\">a</a></p></main><footer>f</footer>")
        << QByteArray("<main class=\"m\"><p><a href=\"{d}a.html\">a</a></p></main>");
    QTest::addRow("an element whose role is main")
        << QByteArray(around + "<div role=\"main\" style=\"background: url(b.png)\"><p>text</p></div>")
        << QByteArray("<div role=\"main\" style=\"background: url({d}b.png)\"><p>text</p></div>");
    // A hidden main is skipped, and the one article becomes the content.
    QTest::addRow("a hidden main does not count: the one article")
        << QByteArray(around + "<main hidden>old</main><article><h1>Post</h1></article>")
        << QByteArray("<article><h1>Post</h1></article>");
    // No single main element or article, so the whole body is kept.
    QTest::addRow("two articles and no main: the whole body")
        << QByteArray("<article>one</article><article>two</article>")
        << QByteArray("<article>one</article><article>two</article>");
}

void BookTest::takesOnlyTheMainContent()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, taken);
    // Each row is served at its own address from its data tag: "the main element" becomes
    // /main/the-main-element.html.
    const QString path = u"/main/%1.html"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    m_server.setPage(path, page("main", body));
    JoinCommand::Arguments joined;
    joined.output = m_folder.filePath(u"main.html"_s);
    joined.sources = {{JoinCommand::Source::Address, m_server.url(path)}};
    joined.mainOnly = true;
    // A single page that loads, so the join succeeds.
    QCOMPARE(joinInProcess(joined, m_browser).status, int(JoinCommand::Success));
    const QByteArray saved = readFile(joined.output);
    // Replaces in place in the fetched copy of taken; each row fetches its own.
    const QByteArray expected = taken.replace("{d}", m_server.url(u"/main/"_s).toUtf8());
    QVERIFY2(saved.contains(QByteArray("<body>" + expected + "</body>")), saved.constData());
}

void BookTest::aContentsPageThatCannotBeReadIsAFailedPage()
{
    JoinCommand::Arguments book = arguments(u"none.html"_s);
    // No page was set at this path, so the server answers 404.
    book.sources = {{JoinCommand::Source::LinksOf, m_server.url(u"/docs/missing.html"_s)}};
    const auto [status, printed, listed] = joinInProcess(book, m_browser);
    QCOMPARE(status, int(JoinCommand::StepFailed));
    // The contents page counts as the one failed page, and the message ends by saying nothing was
    // saved.
    QVERIFY2(printed.endsWith(u"quiltpage-join: joined 0 of 1 page; 1 failed: nothing was saved\n"_s),
             qPrintable(printed));
    // No file is left at the output path when nothing was joined.
    QVERIFY(!QFile::exists(book.output));
}

QTEST_GUILESS_MAIN(BookTest)
#include "tst_book.moc"
