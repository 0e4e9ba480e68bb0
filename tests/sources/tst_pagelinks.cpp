/*
 * Tests UrlSources::linkedPages, which turns a page's address and its links into the list of pages
 * to read: the page first, then the kept links in their order. The first test's rows vary the
 * folder, the scope, fragments, duplicates and kinds of file. The limit test checks how many
 * addresses are kept and how many are counted as left out. The last test passes per-link bar flags
 * and blocks and checks which links a contents page keeps. Each test compares the resulting
 * address list exactly, order included.
 */
#include "sources/pagelinks.h"
#include "support/texts.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which pages a contents page lists: the filtering of its links, without a browser.
class PageLinksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesThePagesWithinTheFolder_data();
    void takesThePagesWithinTheFolder();
    void takesAtMostTheLimit();
    void takesTheLinksOfTheContents_data();
    void takesTheLinksOfTheContents();
};

// Each row gives the page, its links, a scope and the exact addresses expected, always starting
// with the page; with an empty scope the rows keep only links within the page's own folder.
void PageLinksTest::takesThePagesWithinTheFolder_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("expected");
    const QString page = u"https://host.example/guide/tutorial/index.html"_s;
    QTest::addRow("the page first, then its links in order")
        << page << texts({"https://host.example/guide/tutorial/b.html", "https://host.example/guide/tutorial/a.html"})
        << QString()
        << texts({"https://host.example/guide/tutorial/index.html", "https://host.example/guide/tutorial/b.html",
                  "https://host.example/guide/tutorial/a.html"});
    // The page's own #top is dropped, so index.html among the links is the page itself and is not
    // added again. a.html takes the place of its first link (#x), and a.html#y is a duplicate of
    // it.
    QTest::addRow("fragments dropped, each address once where it first stands")
        << page + u"#top"_s
        << texts({"https://host.example/guide/tutorial/a.html#x", "https://host.example/guide/tutorial/index.html",
                  "https://host.example/guide/tutorial/b.html", "https://host.example/guide/tutorial/a.html#y"})
        << QString()
        << texts({"https://host.example/guide/tutorial/index.html", "https://host.example/guide/tutorial/a.html",
                  "https://host.example/guide/tutorial/b.html"});
    QTest::addRow("other folders, sites and schemes left out")
        << page
        << texts({"https://host.example/guide/other.html", "https://host.example/guide/tutorial-2/a.html",
                  "http://host.example/guide/tutorial/a.html", "https://host.example:8443/guide/tutorial/a.html",
                  "https://other.example/guide/tutorial/a.html", "mailto:someone@host.example", "javascript:void(0)",
                  "ftp://host.example/guide/tutorial/a.html",
                  "https://host.example/guide/tutorial/deeper/c.html?page=2"})
        << QString()
        << texts({"https://host.example/guide/tutorial/index.html",
                  "https://host.example/guide/tutorial/deeper/c.html?page=2"});
    // Extensions are matched regardless of case, so .PNG goes. Images, sound, video, archives,
    // packages, PDF, CSS and scripts go, while .txt and an address with no extension are kept as
    // pages.
    QTest::addRow("files that are no pages left out")
        << page
        << texts({"https://host.example/guide/tutorial/figure.PNG", "https://host.example/guide/tutorial/song.mp3",
                  "https://host.example/guide/tutorial/clip.webm", "https://host.example/guide/tutorial/src.tar.gz",
                  "https://host.example/guide/tutorial/tool.deb", "https://host.example/guide/tutorial/book.pdf",
                  "https://host.example/guide/tutorial/style.css", "https://host.example/guide/tutorial/app.js",
                  "https://host.example/guide/tutorial/notes.txt", "https://host.example/guide/tutorial/next"})
        << QString()
        << texts({"https://host.example/guide/tutorial/index.html", "https://host.example/guide/tutorial/notes.txt",
                  "https://host.example/guide/tutorial/next"});
    // The wider scope admits guide/other.html but still not blog/post.html; the page itself stays
    // first even though it is not among the links.
    QTest::addRow("another scope")
        << page << texts({"https://host.example/guide/other.html", "https://host.example/blog/post.html"})
        << u"https://host.example/guide/"_s
        << texts({"https://host.example/guide/tutorial/index.html", "https://host.example/guide/other.html"});
    // file: addresses are scoped by folder too, so /srv/other and the https link both fall outside
    // /srv/manual/.
    QTest::addRow("local files") << u"file:///srv/manual/index.html"_s
                                 << texts({"file:///srv/manual/intro.html", "file:///srv/other/x.html",
                                           "https://host.example/manual/a.html"})
                                 << QString()
                                 << texts({"file:///srv/manual/index.html", "file:///srv/manual/intro.html"});
}

void PageLinksTest::takesThePagesWithinTheFolder()
{
    QFETCH(QString, page);
    QFETCH(QStringList, links);
    QFETCH(QString, scope);
    QFETCH(QStringList, expected);
    // No limit is passed here, and none of these rows may count anything as left out.
    const UrlSources::LinkedPages found = UrlSources::linkedPages({page, links}, scope);
    QCOMPARE(found.addresses, expected);
    QCOMPARE(found.leftOut, 0);
}

void PageLinksTest::takesAtMostTheLimit()
{
    QStringList links;
    // Seven distinct pages in the root folder, then page-1 again.
    for (int i = 1; i <= 7; ++i)
        links.append(u"https://host.example/page-%1.html"_s.arg(i));
    links.append(links.first()); // counted once
    // With limit 5 the root page plus page-1 to page-5 give 6 addresses, so the limit counts links
    // and not the page. page-6 and page-7 are the 2 left out, and the repeated page-1 counts in
    // neither.
    const UrlSources::LinkedPages found = UrlSources::linkedPages({u"https://host.example/"_s, links}, {}, 5);
    QCOMPARE(found.addresses.size(), 6);
    QCOMPARE(found.addresses.last(), u"https://host.example/page-5.html"_s);
    QCOMPARE(found.leftOut, 2);
}

void PageLinksTest::takesTheLinksOfTheContents_data()
{
    using Block = LoadingView::PageLinks::Block;
    // inBar flags each link by index. Each block is an index range into the links, end excluded,
    // and the row names treat a true third value as main content.
    QTest::addColumn<QList<bool>>("inBar");
    QTest::addColumn<QList<Block>>("blocks");
    QTest::addColumn<QStringList>("expected");
    // Links: a menu (a, b), a Prev/Next bar (c), the contents (d, e, f) and a footer (a, g).
    const QList<bool> bars{false, false, true, false, false, false, true, true};
    const Block menu{0, 2};
    const Block contents{3, 6};
    // contents spans links 3 to 5 (three links) and menu spans links 0 and 1 (two), so contents
    // wins.
    QTest::addRow("the block that lists most") << bars << QList<Block>{menu, contents} << texts({"d", "e", "f"});
    QTest::addRow("the main content where it lists most")
        << bars << QList<Block>{menu, {3, 6, true}} << texts({"d", "e", "f"});
    // The main block covers only a. The other block, links 1 to 5, lists more and is taken
    // instead, and its bar link c is still dropped, giving b, d, e, f.
    QTest::addRow("not a main content that lists little")
        << bars << QList<Block>{{0, 1, true}, {1, 6}} << texts({"b", "d", "e", "f"});
    // Without blocks, every link not flagged as in a bar is kept. a shows once, from index 0,
    // since its second copy is a bar link.
    QTest::addRow("no block: every link but those of bars")
        << bars << QList<Block>{} << texts({"a", "b", "d", "e", "f"});
    // Without flags or blocks all seven distinct links come back, with the repeated a listed once.
    QTest::addRow("nothing told: every link")
        << QList<bool>{} << QList<Block>{} << texts({"a", "b", "c", "d", "e", "f", "g"});
}

void PageLinksTest::takesTheLinksOfTheContents()
{
    QFETCH(QList<bool>, inBar);
    QFETCH(QList<LoadingView::PageLinks::Block>, blocks);
    QFETCH(QStringList, expected);
    const QString folder = u"https://host.example/book/"_s;
    QStringList links;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "a", "g"})
        links.append(folder + QLatin1String(name) + u".html"_s);
    // The expected addresses are the page itself, then each expected name as a page of the folder.
    QStringList pages{folder + u"index.html"_s};
    for (const QString& name : expected)
        pages.append(folder + name + u".html"_s);
    // Scope and limit stay at their defaults, and the folder holds every link.
    QCOMPARE(UrlSources::linkedPages({folder + u"index.html"_s, links, inBar, blocks}).addresses, pages);
}

QTEST_GUILESS_MAIN(PageLinksTest)
#include "tst_pagelinks.moc"
