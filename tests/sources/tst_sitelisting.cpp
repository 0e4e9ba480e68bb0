/*
 * Tests the site listings of UrlSources against a scripted manual and against raw bytes.
 * contentsTree walks tables of contents to a chosen depth, nextChain follows Next links, pageKey
 * and the sameAs list merge addresses of one page, and readPublishedList and publishedPages read
 * sitemaps and feeds. ScriptedSite implements SitePages from a QHash of pages named relative to
 * Site and records each name it is asked to load, so a test can check both the listing and which
 * pages were read. Listings are compared as names stripped of Site, mostly against ReadingOrder.
 */
#include "platform/failure.h"
#include "sources/sitelisting.h"
#include "sources/sitemaps.h"
#include "support/gzip.h"
#include "support/texts.h"

#include <QTest>


using namespace Qt::StringLiterals;

namespace {

// Every scripted address is Site followed by a page name. links and missing slice off Site.size()
// characters, so they expect addresses with this prefix.
const QString Site = u"http://site.test/manual/"_s;

// A site of pages named by their file names: each with the pages its table of contents lists, the
// pages its prose refers to, its Next, and where it really is (a redirect or a canonical address).
class ScriptedSite final : public UrlSources::SitePages
{
public:
    // A page as the script writes it; an empty string means no Next, no redirect or no canonical
    // address.
    struct Page
    {
        QStringList contents = {};
        QStringList mentions = {};
        QString next = {};
        QString redirectedTo = {};
        QString canonical = {};
    };

    ScriptedSite(); // the manual below

    // Records the name before the lookup, so a page that fails to load still shows in read; an
    // unknown name throws Failure::PageLoadFailed. The returned address is the redirect target
    // when one is set, which is how a redirect reaches the listing.
    LoadingView::PageLinks links(const QString& address) override
    {
        const QString name = address.sliced(Site.size());
        read.append(name);
        if (!pages.contains(name))
            throw Failure(Failure::PageLoadFailed, u"Could not load %1: no such page"_s.arg(address));
        const Page& page = pages[name];
        LoadingView::PageLinks links{Site + (page.redirectedTo.isEmpty() ? name : page.redirectedTo), {}};
        // Appends the names as links and adds one block over exactly the range it appended, with
        // true as its third value. The fourth value is true only when dense and at least two names
        // are listed, and the fifth is dense. A page with no names still gets an empty block.
        const auto block = [&](const QStringList& names, bool dense) {
            const qsizetype first = links.links.size();
            for (const QString& linked : names)
                links.links.append(Site + linked);
            links.blocks.append({first, links.links.size(), true, dense && names.size() >= 2, dense});
        };
        // Contents form the dense block and mentions the other one; the reading-order test expects
        // mentions to adopt nothing.
        block(page.contents, true);
        block(page.mentions, false);
        links.next = page.next.isEmpty() ? QString() : Site + page.next;
        links.canonical = page.canonical.isEmpty() ? QString() : Site + page.canonical;
        return links;
    }
    // Returns the addresses the script has no page for, in their given order.
    QStringList missing(const QStringList& addresses) override
    {
        QStringList missing;
        for (const QString& address : addresses) {
            if (!pages.contains(address.sliced(Site.size())))
                missing.append(address);
        }
        return missing;
    }

    // Keyed by page name. Tests edit entries after construction to script redirects, canonical
    // addresses and broken Next links.
    QHash<QString, Page> pages;
    // Names in the order links was called, repeats included.
    QStringList read;
};

// Strips the Site prefix so listings can be compared as page names.
QStringList named(const QStringList& addresses)
{
    QStringList names;
    for (const QString& address : addresses)
        names.append(address.sliced(Site.size()));
    return names;
}

// A manual as the PostgreSQL one is made: the index lists parts and chapters, a part its chapters
// and their sections, a chapter its sections; sections refer to sections of later chapters.
QHash<QString, ScriptedSite::Page> manualPages()
{
    // part1 lists ch1's and ch2's sections again, and ch2 lists s2-1 twice, once with a fragment.
    // ch3 lists gone.html, which has no entry, and s1-1 mentions two sections of ch3. The Next
    // chain runs through every page in ReadingOrder and goes from s3-2 back to index.
    return {
        {u"index.html"_s, {.contents = texts({"preface.html", "part1.html", "ch1.html", "ch2.html", "part2.html",
                                              "ch3.html"}),
                           .next = u"preface.html"_s}},
        {u"preface.html"_s, {.next = u"part1.html"_s}},
        {u"part1.html"_s, {.contents = texts({"ch1.html", "s1-1.html", "s1-2.html", "ch2.html", "s2-1.html"}),
                           .next = u"ch1.html"_s}},
        {u"ch1.html"_s, {.contents = texts({"s1-1.html", "s1-2.html"}), .next = u"s1-1.html"_s}},
        {u"s1-1.html"_s, {.mentions = texts({"s3-1.html", "s3-2.html"}), .next = u"s1-2.html"_s}},
        {u"s1-2.html"_s, {.next = u"ch2.html"_s}},
        {u"ch2.html"_s, {.contents = texts({"s2-1.html", "s2-1.html#part"}), .next = u"s2-1.html"_s}},
        {u"s2-1.html"_s, {.next = u"part2.html"_s}},
        {u"part2.html"_s, {.contents = texts({"ch3.html"}), .next = u"ch3.html"_s}},
        {u"ch3.html"_s, {.contents = texts({"s3-1.html", "s3-2.html", "gone.html"}), .next = u"s3-1.html"_s}},
        {u"s3-1.html"_s, {.next = u"s3-2.html"_s}},
        {u"s3-2.html"_s, {.next = u"index.html"_s}},
    };
}

ScriptedSite::ScriptedSite() : pages(manualPages()) {}

// Twelve names: every scripted page, in the order its Next chain visits them.
const QStringList ReadingOrder = texts({"index.html", "preface.html", "part1.html", "ch1.html", "s1-1.html",
                                        "s1-2.html", "ch2.html", "s2-1.html", "part2.html", "ch3.html", "s3-1.html",
                                        "s3-2.html"});

} // namespace

// How a whole site is listed in its reading order: its contents to any depth, its Next chain, its
// sitemaps and feeds.
class SiteListingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contentsTreeGivesTheReadingOrder();
    void depthAndLimitBoundTheTree();
    void nextChainEndsWhereItComesBack();
    void samePageIsListedOnce();
    void stopEndsTheListing();
    void readsSitemapsAndFeeds_data();
    void readsSitemapsAndFeeds();
    void sitemapIndexIsFollowed();
};

void SiteListingTest::contentsTreeGivesTheReadingOrder()
{
    ScriptedSite site;
    // Collects each count passed to the listed callback; the last one must be the full 12.
    QList<int> told;
    const UrlSources::Listing listing =
        UrlSources::contentsTree(site, Site + u"index.html"_s, {}, UrlSources::AllLevels, UrlSources::NoPageLimit,
                                 {.listed = [&told](int listed) { told.append(listed); }});
    // Sections follow their chapter (not the part page that listed them too), references in prose
    // adopt nothing, a fragment is the page itself, and a page the site lacks is left out.
    QCOMPARE(named(listing.addresses), ReadingOrder);
    QCOMPARE(named(listing.missing), texts({"gone.html"}));
    QCOMPARE(told.last(), ReadingOrder.size());
    // ch1 is listed by both index and part1 but loaded only once.
    QCOMPARE(site.read.count(u"ch1.html"_s), 1);
}

void SiteListingTest::depthAndLimitBoundTheTree()
{
    ScriptedSite site;
    // Depth 1 keeps index and the six pages it lists without loading any of them, so only index is
    // read.
    const UrlSources::Listing one =
        UrlSources::contentsTree(site, Site + u"index.html"_s, {}, 1, UrlSources::NoPageLimit, {});
    QCOMPARE(named(one.addresses),
             texts({"index.html", "preface.html", "part1.html", "ch1.html", "ch2.html", "part2.html", "ch3.html"}));
    QCOMPARE(site.read, texts({"index.html"}));

    // With depth 2 and limit 9, index and its six links give 7, and part1 then adds s1-1 and s1-2
    // for 9, so here the limit counts the starting page. The 12 pages of ReadingOrder less these 9
    // leave 3 left out.
    const UrlSources::Listing two = UrlSources::contentsTree(site, Site + u"index.html"_s, {}, 2, 9, {});
    // The first nine found, each in its place: s2-1 (found by part1 and by ch2), s3-1 and s3-2 are not.
    QCOMPARE(named(two.addresses), texts({"index.html", "preface.html", "part1.html", "ch1.html", "s1-1.html",
                                          "s1-2.html", "ch2.html", "part2.html", "ch3.html"}));
    QCOMPARE(two.leftOut, 3);
}

void SiteListingTest::nextChainEndsWhereItComesBack()
{
    ScriptedSite site;
    // Follows Next from index. s3-2 leads back to index, which ends the chain with all 12 pages
    // and none left out.
    const UrlSources::Listing chain =
        UrlSources::nextChain(site, Site + u"index.html"_s, {}, UrlSources::NoPageLimit, {});
    QCOMPARE(named(chain.addresses), ReadingOrder);
    QCOMPARE(chain.leftOut, 0);

    // Limit 4 keeps index, preface, part1 and ch1. leftOut is 1, not the eight further pages of
    // ReadingOrder.
    const UrlSources::Listing bounded = UrlSources::nextChain(site, Site + u"index.html"_s, {}, 4, {});
    QCOMPARE(named(bounded.addresses), ReadingOrder.first(4));
    QCOMPARE(bounded.leftOut, 1);

    // A Next out of the folder ends the chain; one to a page that cannot load ends it after the page.
    site.pages[u"s1-1.html"_s].next = u"../other/page.html"_s;
    // Started at part1, the chain stops after s1-1, whose Next now leaves the manual folder.
    QCOMPARE(named(UrlSources::nextChain(site, Site + u"part1.html"_s, {}, 100, {}).addresses),
             texts({"part1.html", "ch1.html", "s1-1.html"}));
    site.pages[u"s1-1.html"_s].next = u"gone.html"_s;
    // The failed load of gone.html is recorded in failed, while s1-1 stays listed.
    const UrlSources::Listing broken = UrlSources::nextChain(site, Site + u"part1.html"_s, {}, 100, {});
    QCOMPARE(named(broken.addresses), texts({"part1.html", "ch1.html", "s1-1.html"}));
    QCOMPARE(broken.failed.size(), 1);
    // When the starting page itself cannot load, the Failure is thrown rather than recorded.
    QVERIFY_THROWS_EXCEPTION(Failure, UrlSources::nextChain(site, Site + u"gone.html"_s, {}, 100, {}));
}

void SiteListingTest::samePageIsListedOnce()
{
    // The key drops a fragment and an index.html or index.htm file name but keeps a query.
    QCOMPARE(UrlSources::pageKey(u"http://a.test/x/index.html#top"_s), u"http://a.test/x/"_s);
    QCOMPARE(UrlSources::pageKey(u"http://a.test/x/index.htm"_s), u"http://a.test/x/"_s);
    QCOMPARE(UrlSources::pageKey(u"http://a.test/x/index.html?p=2"_s), u"http://a.test/x/?p=2"_s);

    ScriptedSite site;
    // ch2 is reached as an old address that redirects to ch1; s1-2 names s1-1 as its canonical page;
    // every page naming the first page as canonical is not taken for it.
    site.pages[u"old-ch2.html"_s] = {.redirectedTo = u"ch1.html"_s};
    site.pages[u"index.html"_s].contents.insert(3, u"old-ch2.html"_s);
    site.pages[u"s1-2.html"_s].canonical = u"s1-1.html"_s;
    site.pages[u"s3-1.html"_s].canonical = u"index.html"_s;
    const UrlSources::Listing listing =
        UrlSources::contentsTree(site, Site + u"index.html"_s, {}, UrlSources::AllLevels, UrlSources::NoPageLimit, {});
    QStringList expected = ReadingOrder;
    // s1-2 is merged into its canonical s1-1, while s3-1 stays listed even though it names index
    // as canonical.
    expected.removeOne(u"s1-2.html"_s);
    QCOMPARE(named(listing.addresses), expected);
    using Same = std::pair<QString, QString>;
    // Each sameAs pair is the merged address followed by the one kept, with the canonical merge
    // listed before the redirect.
    QCOMPARE(listing.sameAs, (QList<Same>{{Site + u"s1-2.html"_s, Site + u"s1-1.html"_s},
                                          {Site + u"old-ch2.html"_s, Site + u"ch1.html"_s}}));
}

void SiteListingTest::stopEndsTheListing()
{
    ScriptedSite site;
    int asked = 0;
    // Counts its calls and asks to stop from the third call on; asked is reset before the second
    // listing.
    const UrlSources::ListingWatch stopAtThird{.stopped = [&asked] { return ++asked >= 3; }};
    const UrlSources::Listing tree = UrlSources::contentsTree(site, Site + u"index.html"_s, {},
                                                              UrlSources::AllLevels, UrlSources::NoPageLimit, stopAtThird);
    QVERIFY(tree.stopped);
    // The tree reads three pages before it stops.
    QCOMPARE(site.read.size(), 3);
    asked = 0;
    const UrlSources::Listing chain =
        UrlSources::nextChain(site, Site + u"index.html"_s, {}, UrlSources::NoPageLimit, stopAtThird);
    QVERIFY(chain.stopped);
    // The chain lists two addresses before it stops.
    QCOMPARE(chain.addresses.size(), 2);
}

void SiteListingTest::readsSitemapsAndFeeds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("pages");
    // The first loc has spaces around it and the second an &amp; entity. The expected addresses
    // are trimmed and decoded, and lastmod does not appear in them.
    const QByteArray sitemap = R"(<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
  <url><loc> http://site.test/a.html </loc><lastmod>2026-01-01</lastmod></url>
  <url><loc>http://site.test/b.html?x=1&amp;y=2</loc></url>
</urlset>)";
    QTest::addRow("sitemap") << sitemap << int(UrlSources::PublishedList::Sitemap)
                             << texts({"http://site.test/a.html", "http://site.test/b.html?x=1&y=2"});
    // The gzipped form of the same bytes must give the same addresses.
    QTest::addRow("gzipped sitemap") << gzipped(sitemap) << int(UrlSources::PublishedList::Sitemap)
                                     << texts({"http://site.test/a.html", "http://site.test/b.html?x=1&y=2"});
    // Items come out by pubDate, oldest first, whatever their order in the file. The third item
    // has only a guid, which serves as its address, and the channel's own link is not listed.
    QTest::addRow("RSS, dated, oldest first") << QByteArray(R"(<rss version="2.0"><channel><title>T</title>
<link>http://site.test/</link>
<item><title>Two</title><link>http://site.test/2</link><pubDate>Tue, 03 Feb 2026 10:00:00 +0000</pubDate></item>
<item><title>Three</title><link>http://site.test/3</link><pubDate>Wed, 04 Mar 2026 10:00:00 +0000</pubDate></item>
<item><title>One</title><guid>http://site.test/1</guid><pubDate>Thu, 01 Jan 2026 10:00:00 +0000</pubDate></item>
</channel></rss>)") << int(UrlSources::PublishedList::Feed)
                                              << texts({"http://site.test/1", "http://site.test/2", "http://site.test/3"});
    QTest::addRow("Atom, undated: reversed") << QByteArray(R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>T</title>
<link href="http://site.test/"/>
<entry><title>New</title><link rel="edit" href="/edit/2"/><link rel="alternate" href="posts/2.html"/></entry>
<entry><title>Old</title><link href="posts/1.html"/></entry>
</feed>)") << int(UrlSources::PublishedList::Feed)
                                             << texts({"http://site.test/feeds/posts/1.html",
                                                       "http://site.test/feeds/posts/2.html"});
    // An HTML page is no published list: it reads as NotOne with no addresses.
    QTest::addRow("a page") << QByteArray("<!doctype html><html><body><a href=x>x</a>")
                            << int(UrlSources::PublishedList::NotOne) << QStringList();
}

void SiteListingTest::readsSitemapsAndFeeds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QStringList, pages);
    // isPublishedList must agree with the kind that readPublishedList finds.
    QCOMPARE(UrlSources::isPublishedList(bytes), kind != UrlSources::PublishedList::NotOne);
    const UrlSources::PublishedList list = UrlSources::readPublishedList(bytes, u"http://site.test/feeds/all.xml"_s);
    QCOMPARE(int(list.kind), kind);
    QCOMPARE(list.addresses, pages);
    // Each readable list here reports no problem.
    QVERIFY(list.problem.isEmpty());
}

void SiteListingTest::sitemapIndexIsFollowed()
{
    // The index names its sitemaps by absolute paths on the index's host. It also names itself,
    // yet the expected result holds only pages 1 and 2. broken.xml.gz holds just the first 20
    // bytes of a gzip stream.
    const QHash<QString, QByteArray> served{
        {u"http://site.test/sitemap.xml"_s,
         R"(<sitemapindex><sitemap><loc>/s1.xml.gz</loc></sitemap><sitemap><loc>/s2.xml</loc></sitemap>
            <sitemap><loc>/sitemap.xml</loc></sitemap></sitemapindex>)"},
        {u"http://site.test/s1.xml.gz"_s, gzipped("<urlset><url><loc>http://site.test/1</loc></url></urlset>")},
        {u"http://site.test/s2.xml"_s, "<urlset><url><loc>http://site.test/2</loc></url></urlset>"},
        {u"http://site.test/page.html"_s, "<html><body>no sitemap</body></html>"},
        {u"http://site.test/broken.xml.gz"_s, gzipped("<urlset><url><loc>x</loc></url></urlset>").first(20)},
    };
    // Serves from the table; any other address gives an empty QByteArray.
    const auto fetch = [&](const QString& address) { return served.value(address); };
    QCOMPARE(UrlSources::publishedPages(u"http://site.test/sitemap.xml"_s, fetch),
             texts({"http://site.test/1", "http://site.test/2"}));
    // A page that is no sitemap and a truncated gzip must each throw a Failure whose description
    // begins with the address asked for.
    for (const QString& notOne : {u"http://site.test/page.html"_s, u"http://site.test/broken.xml.gz"_s}) {
        try {
            UrlSources::publishedPages(notOne, fetch);
            QFAIL("a page was read as a sitemap");
        } catch (const Failure& failure) {
            QVERIFY2(failure.description().startsWith(notOne), qPrintable(failure.description()));
        }
    }
}

QTEST_GUILESS_MAIN(SiteListingTest)
#include "tst_sitelisting.moc"
