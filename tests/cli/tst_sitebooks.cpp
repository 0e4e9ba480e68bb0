/*
 * Tests how joins build books from documentation sites that mark no main content, and how whole
 * sites are listed in reading order. initTestCase serves every fixture on one shared server. It
 * serves a manual with navigation tables, a handbook with a banner and Prev/Next lists, a
 * reference with a site menu, a generated manual whose tree is built by a script, and a
 * three-level site with a sitemap and a feed. addresses and arguments turn fixtures into join
 * sources with mainOnly set. Listing tests use dry runs or UrlSources::contentsTree directly; the
 * rest join in process and search the saved HTML.
 */
#include "cli/joininprocess.h"
#include "sources/sitelisting.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/testhttpserver.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Wraps a body in a minimal document whose title is given.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Text enough for an article reader to take it for a page's own.
QByteArray paragraphs(const QByteArray& topic)
{
    // Four paragraphs, numbered 1 to 4 and each naming topic, so a check for "The X part 4 tells"
    // shows the last paragraph survived.
    QByteArray text;
    for (int i = 1; i <= 4; ++i)
        text += "<p>The " + topic + " part " + QByteArray::number(i) +
                " tells at length how the tool works, what each of its options does, and why one would choose"
                " it over the others, with examples that a reader can follow step by step.</p>";
    return text;
}

// Sites as generators that mark no main content make them: a manual with navigation tables above
// and below each chapter, a book with a download banner, a logo and Prev/Next lists, and a reference
// with a site menu.
struct Site
{
    // Begins and ends with a slash, since addresses appends chapter file names to it directly.
    QString folder;
    QStringList chapters; // in the order of the contents
};

// Three chapters; with its contents page, the manual lists four addresses.
const Site manual{u"/manual/"_s, {u"intro.html"_s, u"setup.html"_s, u"usage.html"_s}};
const Site handbook{u"/handbook/"_s, {u"preface.html"_s, u"ch1.html"_s, u"ch2.html"_s, u"ch3.html"_s}};

// A header table with the title, a Prev cell and a Next cell carrying access keys p and n. An
// empty target gives a blank cell, and each link holds an image named after its label, so Prev
// links to prev.png.
QByteArray navigation(const QByteArray& prev, const QByteArray& next, const QByteArray& title)
{
    const auto cell = [](const QByteArray& to, const QByteArray& key, const QByteArray& label) -> QByteArray {
        if (to.isEmpty())
            return "<td>&nbsp;</td>";
        return "<td><a accesskey=\"" + key + "\" href=\"" + to + "\"><img src=\"" + label.toLower() + ".png\" alt=\"" +
               label + "\"></a></td>";
    };
    return "<div class=\"navheader\"><table><tr><th colspan=\"3\">" + title + "</th></tr><tr>" +
           cell(prev, "p", "Prev") + "<th></th>" + cell(next, "n", "Next") + "</tr></table><hr></div>";
}

// kind.left(1) gives access keys p and n. The bottom list, where top is false, adds the target
// after the label, as in "Prev ch1.html".
QByteArray docnav(const QByteArray& prev, const QByteArray& next, bool top)
{
    const auto item = [top](const QByteArray& to, const QByteArray& kind, const QByteArray& label) -> QByteArray {
        if (to.isEmpty())
            return "<li class=\"" + kind + "\"></li>";
        return "<li class=\"" + kind + "\"><a accesskey=\"" + kind.left(1) + "\" href=\"" + to + "\"><strong>" + label +
               "</strong>" + (top ? QByteArray() : QByteArray(" " + to)) + "</a></li>";
    };
    return "<ul class=\"docnav" + QByteArray(top ? " top" : "") + "\">" + item(prev, "previous", "Prev") +
           "<li class=\"home\">The Handbook</li>" + item(next, "next", "Next") + "</ul>";
}

// Repeated on every handbook page, so a join that keeps only content must drop it.
const QByteArray handbookTop = "<div id=\"banner\"><a href=\"https://get.example/\">Download the ebook</a></div>"
                               "<p id=\"title\"><a class=\"left\" href=\"https://www.example.org\"><img alt=\"Product "
                               "Site\" src=\"logo.png\"></a><a class=\"right\" href=\"index.html\"><img "
                               "alt=\"Documentation Site\" src=\"docs.png\"></a></p>";

} // namespace

// Books of sites whose pages mark no main content: the contents as their contents pages list them,
// and each page without the bars its site repeats.
class SiteBooksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsTheContentsOnly_data();
    void listsTheContentsOnly();
    void leavesOutTheBarsOfTheSite_data();
    void leavesOutTheBarsOfTheSite();
    void keepsWhatRepeatsInsideTheContent();
    void takesTheTextOfAPageAlone();
    void leavesOutPermalinkSignsAndLayoutBoxes();
    void readsPagesThatOpenWithATagManager();
    void listsWholeSitesInReadingOrder_data();
    void listsWholeSitesInReadingOrder();

private:
    QStringList addresses(const Site& site, bool withContents) const;
    // Serves a page of text as NAME.html in the folder, for each name.
    void serveChapters(const QString& folder, const QStringList& names);
    JoinCommand::Arguments arguments(const QStringList& addresses) const;

    // Shared by all tests; pages added inside a test stay served for the rest of the run.
    TestHttpServer m_server;
    std::shared_ptr<ChromiumBrowser> m_browser;
    // Every book is written to book.html here, so each join overwrites the one before.
    QTemporaryDir m_folder;
};

// QTest runs this once, before any data function, so the server's port is known when the data rows
// call m_server.url.
void SiteBooksTest::initTestCase()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());

    // The manual: its contents page links to its first chapter and the rest of the site in its bars.
    QByteArray toc = "<div class=\"toc\"><p><b>Table of Contents</b></p><dl class=\"toc\">";
    // Each chapter is also linked as "#more" on the same page, yet the expected listing names each
    // chapter once.
    for (const QString& chapter : manual.chapters)
        toc += "<dt><a href=\"" + chapter.toUtf8() + "\">" + chapter.toUtf8() + "</a></dt><dd><dl><dt><a href=\"" +
               chapter.toUtf8() + "#more\">More</a></dt></dl></dd>";
    toc += "</dl></div>";
    // The index's bars link to ../index.html and ../part2/index.html, outside the contents, and
    // neither may be listed.
    m_server.setPage(
        manual.folder + u"index.html"_s,
        page("Manual", navigation("../index.html", "intro.html", "The Manual") +
                           "<div class=\"book\"><h1>The Manual</h1>" + toc + "</div>" +
                           "<div class=\"navfooter\"><table><tr><td><a accesskey=\"n\" href=\"intro.html\">"
                           "Next</a></td><td><a href=\"../part2/index.html\">Part II</a></td></tr>"
                           "</table></div>"));
    // For the first chapter prev is index.html. For the last, usage.html, next is empty: a blank
    // header cell and an empty footer href.
    for (qsizetype i = 0; i < manual.chapters.size(); ++i) {
        const QByteArray name = manual.chapters.at(i).toUtf8();
        const QByteArray prev = i == 0 ? "index.html" : manual.chapters.at(i - 1).toUtf8();
        const QByteArray next = i + 1 < manual.chapters.size() ? manual.chapters.at(i + 1).toUtf8() : "";
        m_server.setPage(manual.folder + manual.chapters.at(i),
                         page(name, navigation(prev, next, "Chapter " + QByteArray::number(i + 1)) +
                                        "<div class=\"chapter\"><h1>Chapter of " + name + "</h1>" + paragraphs(name) +
                                        "</div><div class=\"navfooter\"><table><tr>" +
                                        "<td><a accesskey=\"p\" href=\"" + prev + "\">Prev</a></td>" +
                                        "<td><a accesskey=\"h\" href=\"index.html\">Home</a></td>" +
                                        "<td><a accesskey=\"n\" href=\"" + next +
                                        "\">Next</a></td>"
                                        "</tr></table></div>"));
    }

    // The handbook: the same banner and logo on every page, Prev/Next lists naming their pages.
    QByteArray contents = "<div class=\"toc\"><dl>";
    // A plain list of the four chapters, in contents order.
    for (const QString& chapter : handbook.chapters)
        contents += "<dt><a href=\"" + chapter.toUtf8() + "\">" + chapter.toUtf8() + "</a></dt>";
    contents += "</dl></div>";
    // The index's lists have no previous page, only a link to preface.html.
    m_server.setPage(handbook.folder + u"index.html"_s,
                     page("Handbook", handbookTop + docnav("", "preface.html", true) +
                                          "<div class=\"book\"><h1>The Handbook</h1>" + contents + "</div>" +
                                          docnav("", "preface.html", false)));
    // Each heading carries a "#" permalink to #top, the same on every page.
    for (qsizetype i = 0; i < handbook.chapters.size(); ++i) {
        const QByteArray name = handbook.chapters.at(i).toUtf8();
        const QByteArray prev = i == 0 ? "index.html" : handbook.chapters.at(i - 1).toUtf8();
        const QByteArray next = i + 1 < handbook.chapters.size() ? handbook.chapters.at(i + 1).toUtf8() : "";
        m_server.setPage(handbook.folder + handbook.chapters.at(i),
                         page(name, handbookTop + docnav(prev, next, true) +
                                        "<div class=\"chapter\"><h1 id=\"top\">Chapter of " + name +
                                        "<a href=\"#top\">#</a></h1>" + paragraphs(name) + "</div>" +
                                        docnav(prev, next, false)));
    }

    // The reference: a site menu first, then the list of its pages.
    m_server.setPage(u"/reference/index.html"_s,
                     page("Reference",
                          "<div id=\"menu\"><ul><li><a href=\"index.html\">Home</a></li><li><a href=\"about."
                          "html\">About</a></li><li><a href=\"download.html\">Download</a></li></ul></div>"
                          "<div id=\"content\"><h1>Reference</h1><h2>Commands</h2><ul><li><a href=\"join."
                          "html\">join</a></li><li><a href=\"split.html\">split</a></li></ul><h2>Files</h2>"
                          "<ul><li><a href=\"lists.html\">lists</a></li></ul></div>"));
    // The reference's content lists join, split and lists, and only those are served. about and
    // download sit only in the menu and are expected to be left out.
    serveChapters(u"/reference/"_s, {u"join"_s, u"split"_s, u"lists"_s});

    // A generated manual: its lists of pages (one names a page the site lacks) with a link between them,
    // and beside them a tree of the site that a script builds, naming another page the site lacks.
    m_server.setPage(
        u"/tree/index.html"_s,
        page("Tree", "<div id=\"top\"><div class=\"title\">Tool</div></div><div id=\"side-nav\"></div>"
                     "<div id=\"doc-content\"><div class=\"contents\">" +
                         paragraphs("manual") +
                         "<ul><li><a href=\"a.html\">A</a></li></ul><p>See <a href=\"z.html\">Z</a>.</p><ul><li><a "
                         "href=\"b.html\">B</a></li><li><a href=\"gone.html\">Gone</a></li></ul></div></div>"
                         "<script>document.getElementById('side-nav').innerHTML = ['a', 'b', 'gone', 'changelog']"
                         ".map(name => `<div><a href=\"${name}.html\">${name}</a></div>`).join('');</script>"));
    // z is linked from a sentence rather than a list, and gone and changelog are never served. The
    // expected listing is index, a and b, with only gone reported as missing, since changelog
    // appears only in the script-built tree.
    serveChapters(u"/tree/"_s, {u"a"_s, u"b"_s, u"z"_s});

    // A site of three levels: the index lists its parts, a part its sections (each with a line of
    // its own), a section refers in its text to a section of the other part; each names its Next
    // in its head, and the last section comes back to the index. A sitemap index names a gzipped
    // sitemap, which lists the index twice; a feed lists two sections, newest first.
    const auto level = [&](const QByteArray& name, const QByteArray& next, const QByteArray& body) {
        // Each page names its successor in a head link. The chain runs index, p1, s1, s2, p2, s3
        // and back to index, and the Next rows expect the six pages once each.
        m_server.setPage(u"/nested/"_s + QString::fromLatin1(name),
                         "<!DOCTYPE html><html><head><title>" + name + "</title><link rel=\"next\" href=\"" + next +
                             "\"></head><body><h1>" + name + "</h1>" + body + "</body></html>");
    };
    // The index lists only the two parts; sections are reached through them.
    level("index.html", "p1.html",
          "<nav class=\"toc\"><ul><li><a href=\"p1.html\">One</a></li><li><a href=\"p2.html\">Two</a></li></ul>"
          "</nav>");
    // Each section link is followed by text of its own on the same list line.
    level("p1.html", "s1.html",
          "<ul><li><a href=\"s1.html\">S1</a>: where it starts, at length</li><li><a href=\"s2.html\">S2</a>: what "
          "follows, at length</li></ul>");
    // s1 refers to s3 twice, yet the listing with all levels still places s3 after p2, which lists
    // it.
    level("s1.html", "s2.html", "<p>See <a href=\"s3.html\">S3</a> for more.</p><ul><li>See <a href=\"s3.html\">"
                                "S3</a> about the rest of it</li></ul>");
    level("s2.html", "p2.html", paragraphs("s2"));
    // p2's contents name only s3.
    level("p2.html", "s3.html", "<div class=\"toc\"><dl><dt><a href=\"s3.html\">S3</a></dt></dl></div>");
    level("s3.html", "index.html", paragraphs("s3"));
    // The sitemap index names the gzipped sitemap by path only.
    m_server.setPage(u"/maps/sitemap.xml"_s,
                     "<?xml version=\"1.0\"?><sitemapindex><sitemap><loc>/maps/pages.xml.gz</loc></sitemap>"
                     "</sitemapindex>",
                     "application/xml");
    // Lists /nested/, s2 and /nested/index.html. The expected listing keeps /nested/ and s2, and
    // the notice reports the index as the same page as /nested/.
    const QByteArray urlset = "<urlset><url><loc>" + m_server.url(u"/nested/"_s).toUtf8() + "</loc></url><url><loc>" +
                              m_server.url(u"/nested/s2.html"_s).toUtf8() + "</loc></url><url><loc>" +
                              m_server.url(u"/nested/index.html"_s).toUtf8() + "</loc></url></urlset>";
    m_server.setPage(u"/maps/pages.xml.gz"_s, gzipped(urlset), "application/gzip");
    // The feed gives s3 before s1, newest first; the listing expects s1 then s3.
    m_server.setPage(u"/maps/feed.atom"_s,
                     "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><link href=\"../nested/s3.html\"/></entry>"
                     "<entry><link href=\"../nested/s1.html\"/></entry></feed>",
                     "application/atom+xml");
}

// Each row gives the sources, the depth, an optional "first-last" range and the expected listed
// paths.
void SiteBooksTest::listsWholeSitesInReadingOrder_data()
{
    using Source = JoinCommand::Source;
    QTest::addColumn<QList<Source>>("sources");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("listed");
    const QString index = u"/nested/index.html"_s;
    const QStringList nested = {index,
                                u"/nested/p1.html"_s,
                                u"/nested/s1.html"_s,
                                u"/nested/s2.html"_s,
                                u"/nested/p2.html"_s,
                                u"/nested/s3.html"_s};
    // 1000 is deeper than the site; depth 1 below stops at index, p1 and p2, which are nested[0],
    // [1] and [4].
    QTest::addRow("contents, all levels") << QList<Source>{{Source::LinksOf, index}} << 1000 << QString() << nested;
    QTest::addRow("contents, one level") << QList<Source>{{Source::LinksOf, index}} << 1 << QString()
                                         << QStringList{index, nested[1], nested[4]};
    QTest::addRow("Next, in the head") << QList<Source>{{Source::FollowNext, index}} << 1 << QString() << nested;
    QTest::addRow("Next, access key n") << QList<Source>{{Source::FollowNext, u"/manual/index.html"_s}} << 1
                                        << QString()
                                        << QStringList{u"/manual/index.html"_s, u"/manual/intro.html"_s,
                                                       u"/manual/setup.html"_s, u"/manual/usage.html"_s};
    // The Next chain runs index, preface, ch1, and so on; range 2-3 keeps the 2nd and 3rd pages,
    // preface and ch1.
    QTest::addRow("Next, a link saying so, ranged")
        << QList<Source>{{Source::FollowNext, u"/handbook/index.html"_s}} << 1 << u"2-3"_s
        << QStringList{u"/handbook/preface.html"_s, u"/handbook/ch1.html"_s};
    QTest::addRow("sitemap index, gzipped sitemap, each page once")
        << QList<Source>{{Source::Sitemap, u"/maps/sitemap.xml"_s}} << 1 << QString()
        << QStringList{u"/nested/"_s, u"/nested/s2.html"_s};
    QTest::addRow("feed, oldest first") << QList<Source>{{Source::Feed, u"/maps/feed.atom"_s}} << 1 << QString()
                                        << QStringList{u"/nested/s1.html"_s, u"/nested/s3.html"_s};
}

// A dry run, so only the listing is checked; no book is written.
void SiteBooksTest::listsWholeSitesInReadingOrder()
{
    QFETCH(QList<JoinCommand::Source>, sources);
    QFETCH(int, depth);
    QFETCH(QString, range);
    QFETCH(QStringList, listed);
    JoinCommand::Arguments arguments;
    // Fixture paths become full server addresses here, because the port is known only at run time.
    for (JoinCommand::Source& source : sources)
        arguments.sources.append({source.kind, m_server.url(source.value)});
    arguments.depth = depth;
    arguments.dryRun = true;
    // "2-3" splits at the dash into rangeFirst 2 and rangeLast 3; an empty range leaves both at
    // their defaults.
    if (!range.isEmpty()) {
        arguments.rangeFirst = range.section(u'-', 0, 0).toInt();
        arguments.rangeLast = range.section(u'-', 1, 1).toInt();
    }
    const JoinedInProcess run = joinInProcess(arguments, m_browser);
    QVERIFY2(run.status == JoinCommand::Success, qPrintable(run.printed));
    QStringList expected;
    for (const QString& path : listed)
        expected.append(m_server.url(path));
    // Compared as lists, so order matters as much as membership.
    QVERIFY2(run.listed == expected, qPrintable(run.listed.join(u' ')));
    // Only the sitemap row has a duplicate to report.
    if (sources.first().kind == JoinCommand::Source::Sitemap)
        QVERIFY2(run.printed.contains(u"the same page as %1: joined once"_s.arg(expected.first())),
                 qPrintable(run.printed));
}

// The page's title is the bare name; its body is paragraphs(name).
void SiteBooksTest::serveChapters(const QString& folder, const QStringList& names)
{
    for (const QString& name : names)
        m_server.setPage(folder + name + u".html"_s, page(name.toUtf8(), paragraphs(name.toUtf8())));
}

// The contents page first when withContents is set, then the chapters in their contents order.
QStringList SiteBooksTest::addresses(const Site& site, bool withContents) const
{
    QStringList pages;
    if (withContents)
        pages.append(m_server.url(site.folder + u"index.html"_s));
    for (const QString& chapter : site.chapters)
        pages.append(m_server.url(site.folder + chapter));
    return pages;
}

// Address sources in the given order, mainOnly set, and output to the shared book.html.
JoinCommand::Arguments SiteBooksTest::arguments(const QStringList& addresses) const
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"book.html"_s);
    for (const QString& address : addresses)
        arguments.sources.append({JoinCommand::Source::Address, address});
    arguments.mainOnly = true;
    return arguments;
}

void SiteBooksTest::listsTheContentsOnly_data()
{
    QTest::addColumn<QString>("contentsPage");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("missing");
    QTest::addRow("navigation tables around a table of contents")
        << u"/manual/index.html"_s << addresses(manual, true) << QStringList();
    QTest::addRow("a banner, a logo and Prev/Next lists")
        << u"/handbook/index.html"_s << addresses(handbook, true) << QStringList();
    QTest::addRow("a site menu before the lists of pages")
        << u"/reference/index.html"_s
        << QStringList{m_server.url(u"/reference/index.html"_s), m_server.url(u"/reference/join.html"_s),
                       m_server.url(u"/reference/split.html"_s), m_server.url(u"/reference/lists.html"_s)}
        << QStringList();
    QTest::addRow("every list of the content before a tree built by script")
        << u"/tree/index.html"_s
        << QStringList{m_server.url(u"/tree/index.html"_s), m_server.url(u"/tree/a.html"_s),
                       m_server.url(u"/tree/b.html"_s)}
        << QStringList{m_server.url(u"/tree/gone.html"_s)};
}

// Calls the listing step directly, through a view with a 60-second timeout, and compares both the
// addresses found and those the site lacks.
void SiteBooksTest::listsTheContentsOnly()
{
    QFETCH(QString, contentsPage);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, missing);
    ChromiumView view(m_browser);
    QtEventQueue events;
    UrlSources::ViewSitePages site(view, events, std::chrono::seconds(60));
    const UrlSources::Listing found =
        UrlSources::contentsTree(site, m_server.url(contentsPage), {}, 1, UrlSources::NoPageLimit, {});
    QCOMPARE(found.addresses, listed);
    QCOMPARE(found.missing, missing);
}

void SiteBooksTest::leavesOutTheBarsOfTheSite_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addRow("the manual") << addresses(manual, true);
    QTest::addRow("the handbook") << addresses(handbook, true);
}

// Each row joins a contents page and its chapters; none may be reported as having no main content.
void SiteBooksTest::leavesOutTheBarsOfTheSite()
{
    QFETCH(QStringList, pages);
    const JoinCommand::Arguments book = arguments(pages);
    const auto [status, printed, listed] = joinInProcess(book, m_browser);
    QCOMPARE(status, int(JoinCommand::Success));
    QCOMPARE(printed.count(u"marks no main content"_s), 0);
    const QString saved = QString::fromUtf8(readFile(book.output));
    // sliced(1) skips the contents page. section(-1) gives the file name, such as "ch1.html",
    // which is also what each chapter heading names.
    for (const QString& address : pages.sliced(1)) {
        const QString name = address.section(u'/', -1);
        // A heading whose permalink sign every page has is no bar.
        QVERIFY2(saved.contains(u">Chapter of %1</h1>"_s.arg(name)), qPrintable(name));
        QVERIFY2(saved.contains(u"The %1 part 4 tells"_s.arg(name)), qPrintable(name));
    }
    // The manual keeps its "Table of Contents" and the handbook its title heading.
    QVERIFY(saved.contains(u"Table of Contents"_s) || saved.contains(u"<h1>The Handbook</h1>"_s));
    // Class names and texts found only in the bars that every page repeats.
    for (const QString& bar : {u"navheader"_s, u"navfooter"_s, u"docnav"_s, u"accesskey"_s, u"Download the ebook"_s,
                               u"Documentation Site"_s})
        QVERIFY2(!saved.contains(bar), qPrintable(bar));
}

// A reference whose pages hold, inside their content, what every page has (a stability note, an
// OPTIONS section, a SEE ALSO list); beside the content, a header of menus, a table of the page's own
// contents and a list of the site's pages (with a link to a place that cannot be a name).
void SiteBooksTest::keepsWhatRepeatsInsideTheContent()
{
    // Three pages with the same layout and the same repeated sections inside their content.
    QStringList pages;
    for (const QByteArray name : {"alpha", "beta", "gamma"}) {
        m_server.setPage(
            u"/api/%1.html"_s.arg(QString::fromLatin1(name)),
            page(name, "<div id=\"content\"><div id=\"column2\"><ul><li><a href=\"alpha.html\">alpha</a></li>"
                       "<li><a href=\"beta.html\">beta</a></li><li><a href=\"gamma.html\">gamma</a></li><li><a "
                       "href=\"#%E0\">top</a></li></ul></div>"
                       "<div id=\"column1\"><header class=\"header\"><h1>Tool v1 documentation</h1><button>Theme"
                       "</button><a href=\"index.html\">Index</a> <a href=\"versions.html\">Other versions</a>"
                       "</header><details id=\"toc\"><summary>On this page</summary><ul><li><a href=\"#" +
                           name + "\">" + name +
                           "</a></li><li><a href=\"#options\">OPTIONS</a></li><li><a href=\"#see-also\">SEE ALSO</a>"
                           "</li></ul></details>"
                           "<div id=\"apicontent\"><h2 id=\"" +
                           name + "\">The " + name +
                           " module</h2><p>Stability: 2 - "
                           "<a href=\"index.html#stability\">Stable</a></p>" +
                           paragraphs(name) +
                           "<div class=\"sect\"><h2 id=\"options\">OPTIONS</h2><p>--verbose: says more.</p></div>"
                           "<div class=\"sect\"><h2 id=\"see-also\">SEE ALSO</h2><p><a "
                           "href=\"alpha.html\">alpha(1)</a>, <a href=\""
                           "beta.html\">beta(1)</a></p></div></div></div></div>"));
        pages.append(m_server.url(u"/api/%1.html"_s.arg(QString::fromLatin1(name))));
    }
    const JoinCommand::Arguments book = arguments(pages);
    QCOMPARE(joinInProcess(book, m_browser).status, int(JoinCommand::Success));
    const QString saved = QString::fromUtf8(readFile(book.output));
    // Each kept text occurs once per page, three times in all.
    for (const QString& kept : {u"module</h2>"_s, u"Stability: 2"_s, u"says more"_s, u"SEE ALSO"_s})
        QVERIFY2(saved.count(kept) == 3, qPrintable(kept));
    // gamma</a> occurs only in the page list and in gamma's own on-page table, since SEE ALSO
    // names alpha and beta only, so its absence shows both were left out.
    for (const QString& menu : {u"Other versions"_s, u"On this page"_s, u"Theme"_s, u"gamma</a>"_s})
        QVERIFY2(!saved.contains(menu), qPrintable(menu));
}

// A single page inside main/article, with a share bar and related stories nested in the article
// itself.
void SiteBooksTest::takesTheTextOfAPageAlone()
{
    // An article with a share bar and related stories in it.
    m_server.setPage(u"/news/story.html"_s,
                     page("Story", "<main><article><h1>The story</h1>" + paragraphs("story") +
                                       "<div class=\"social share\"><a href=\"https://x.example/share\">Share it"
                                       "</a></div><div class=\"related\"><h3>More stories</h3><ul><li><a href=\"a."
                                       "html\">Another story</a></li></ul></div></article></main>"));
    JoinCommand::Arguments story = arguments({m_server.url(u"/news/story.html"_s)});
    QCOMPARE(joinInProcess(story, m_browser).status, int(JoinCommand::Success));
    const QString article = QString::fromUtf8(readFile(story.output));
    QVERIFY(article.contains(u"<h1>The story</h1>"_s) && article.contains(u"The story part 4"_s));
    QVERIFY2(!article.contains(u"Share it"_s) && !article.contains(u"More stories"_s), qPrintable(article));
    // With verbose set, the join also reports words it judged not to belong to the article.
    story.verbose = true;
    QVERIFY(joinInProcess(story, m_browser).printed.contains(u"words as not of its article"_s));

    // A handbook chapter alone: with no other page to compare, its bars cannot be found by
    // repetition, and the notice says which part was taken.
    const QString address = m_server.url(u"/handbook/ch2.html"_s);
    const JoinCommand::Arguments alone = arguments({address});
    const auto [status, printed, listed] = joinInProcess(alone, m_browser);
    QCOMPARE(status, int(JoinCommand::Success));
    QVERIFY2(printed.contains(address + u": it marks no main content: took the part that reads as its text"_s),
             qPrintable(printed));
    const QString saved = QString::fromUtf8(readFile(alone.output));
    QVERIFY(saved.contains(u">Chapter of ch2.html</h1>"_s));
    QVERIFY(!saved.contains(u"Download the ebook"_s));
    QVERIFY(!saved.contains(u"docnav"_s));
}

void SiteBooksTest::leavesOutPermalinkSignsAndLayoutBoxes()
{
    m_server.setPage(
        u"/sphinx/intro.html"_s,
        page("Intro",
             "<div role=\"main\"><section id=\"intro\"><h1>Introduction<a class=\"headerlink\" "
             "href=\"#intro\" title=\"Link to this heading\">¶</a></h1><dl><dt id=\"f\">f()<a "
             "class=\"headerlink\" href=\"#f\">¶</a></dt><dd>Does f. <a href=\"#intro\">¶</a> "
             "<a href=\"#f\">back</a> <a href=\"#elsewhere\">¶</a></dd></dl><p id=\"elsewhere\"></p>"
             "<h2>Path<span><a class=\"mark\" href=\"#path\" id=\"path\">#</a></span></h2>"
             "<div style=\"margin-left:256px; height:20px; overflow:hidden\">Long text</div>"
             "<div style=\"position:absolute; top:0; color:red\">Placed</div><img style=\"height:10px\" alt=\"\">"
             "</section></div>"));
    // With another page of its site, as in a book.
    m_server.setPage(u"/sphinx/other.html"_s, page("Other", "<div role=\"main\"><p>Other</p></div>"));
    // Two pages of one site, with mainOnly set as arguments() makes it.
    JoinCommand::Arguments joined =
        arguments({m_server.url(u"/sphinx/intro.html"_s), m_server.url(u"/sphinx/other.html"_s)});
    QCOMPARE(joinInProcess(joined, m_browser).status, int(JoinCommand::Success));
    // The expected HTML below leaves two spaces after "Does f." where a sign was taken out of the
    // text.
    const QByteArray book = readFile(joined.output);
    // Signs that link to what they stand in go; others, and words, stay.
    QVERIFY2(book.contains("<h1>Introduction</h1><dl><dt id=\"f\">f()</dt><dd>Does f.  <a href=\"#f\">back</a> <a "
                           "href=\"#elsewhere\">¶</a></dd>"),
             book.constData());
    // A sign that is itself the place it links to stays as an empty anchor.
    QVERIFY2(book.contains("<h2>Path<span><a class=\"mark\" id=\"path\"></a></span></h2>"), book.constData());
    // The page's heights, scroll boxes and places give way: its text flows, over no other part.
    QVERIFY2(book.contains("<div style=\"margin-left: 256px;\">Long text</div><div style=\"color: red;\">Placed</div>"
                           "<img style=\"height:10px\" alt=\"\">"),
             book.constData());
    // Not a book: the page as it stands.
    joined.mainOnly = false;
    // Same pages without mainOnly: the headerlink signs are kept.
    QCOMPARE(joinInProcess(joined, m_browser).status, int(JoinCommand::Success));
    QVERIFY(readFile(joined.output).contains("<h1>Introduction<a class=\"headerlink\" href=\"#intro\""));
}

// A tag manager's <noscript> first in the body (as on a large share of the web), and a permalink that
// holds a picture: neither moves what is read of the rest of the page.
void SiteBooksTest::readsPagesThatOpenWithATagManager()
{
    // One pixel, as a site's picture.
    const QByteArray pixel =
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQ"
                               "AAAABJRU5ErkJggg==");
    // The picture inside each heading's permalink.
    m_server.setPage(u"/tagged/link.png"_s, pixel, "image/png");
    QStringList pages;
    for (const QByteArray name : {"one", "two", "three"}) {
        // Each page's own figure, which must be inlined.
        m_server.setPage(u"/tagged/figure-%1.png"_s.arg(QString::fromLatin1(name)), pixel, "image/png");
        m_server.setPage(u"/tagged/%1.html"_s.arg(QString::fromLatin1(name)),
                         page(name, "<noscript><iframe src=\"https://www.googletagmanager.com/ns.html?id=GTM-X\" "
                                    "height=\"0\" width=\"0\" style=\"display:none\"></iframe></noscript>"
                                    "<div class=\"header\"><a href=\"/\">Home</a> <a href=\"/about\">About</a></div>"
                                    "<div class=\"content\"><h1 id=\"t\">Chapter " +
                                        name + "<a href=\"#t\"><img src=\"link.png\" alt=\"\"></a></h1>" +
                                        paragraphs(name) + "<p><img src=\"figure-" + name +
                                        ".png\" alt=\"Figure\"></p></div>" +
                                        "<div class=\"footer\">Copyright the site</div>"));
        pages.append(m_server.url(u"/tagged/%1.html"_s.arg(QString::fromLatin1(name))));
    }
    // Self-contained as well, so kept pictures are inlined and can be counted.
    JoinCommand::Arguments book = arguments(pages);
    book.selfContained = true;
    const auto [status, printed, listed] = joinInProcess(book, m_browser);
    QVERIFY2(status == int(JoinCommand::Success), qPrintable(printed));
    const QString saved = QString::fromUtf8(readFile(book.output));
    QCOMPARE(saved.count(u"<h1 id=\"t\">Chapter"_s), 3);
    // Three inlined pictures for three pages means the figures alone: no permalink picture is left
    // in the headings.
    QCOMPARE(saved.count(u"<img src=\"data:image/png;base64,"_s), 3);
    // No figure kept its address, so every figure was inlined.
    QVERIFY(!saved.contains(u"figure-"_s));
    // The footer and the header menu that follow the tag manager's noscript are both left out.
    QVERIFY(!saved.contains(u"Copyright the site"_s));
    QVERIFY(!saved.contains(u"About</a>"_s));
}

QTEST_GUILESS_MAIN(SiteBooksTest)
#include "tst_sitebooks.moc"
