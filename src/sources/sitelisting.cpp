/*
 * Builds a listing of a site's pages from a SitePages source: contentsTree reads the listed pages
 * in list order and inserts each new page its contents name right after its place among its
 * parent's entries, while nextChain follows Next links one page at a time. ListedPages maps each
 * address's pageKey to a page index, so a page reached again by a redirect, a canonical link or an
 * index file name is listed once. Both check the watch's stop request before reading each page and
 * report the count after each one.
 */
#include "sources/sitelisting.h"

#include "platform/failure.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace UrlSources {

QString pageKey(const QString& address)
{
    QUrl url = QUrl(address).adjusted(QUrl::RemoveFragment);
    const QString name = url.fileName();
    if (name == u"index.html"_s || name == u"index.htm"_s)
        url = url.adjusted(QUrl::RemoveFilename);
    return url.toString(QUrl::FullyEncoded);
}

namespace {

bool stopped(const ListingWatch& watch)
{
    // An unset callback means the listing is never stopped.
    return watch.stopped && watch.stopped();
}

void tell(const ListingWatch& watch, qsizetype listed)
{
    if (watch.listed)
        watch.listed(static_cast<int>(listed));
}

// The pages listed so far, by every address known to lead to them.
class ListedPages
{
public:
    // The listed page that this read shows the page at address to be (by the address it ended at,
    // or by its canonical one, unless that is the listing's first page: sites that name their home
    // as every page's canonical address are not rare); -1: none other.
    int sameAs(const QString& address, const LoadingView::PageLinks& links, int self) const
    {
        // Another listed page that this address of the page leads to.
        const auto other = [&](const QString& at) {
            // An empty address, or one with the same key as the address being read, points to no
            // other page.
            const int found = at.isEmpty() || pageKey(at) == pageKey(address) ? -1 : find(at);
            return found == self ? -1 : found;
        };
        if (const int reached = other(links.address); reached >= 0)
            return reached;
        const int canonical = other(links.canonical);
        // A canonical address leading to page 0, the listing's first page, is ignored, as the
        // class comment explains.
        return canonical == 0 ? -1 : canonical;
    }
    int find(const QString& address) const { return m_byKey.value(pageKey(address), -1); }
    void add(const QString& address, int page) { m_byKey.insert(pageKey(address), page); }

private:
    QHash<QString, int> m_byKey;
};

} // namespace

Listing contentsTree(SitePages& site, const QString& address, const QString& scope, int depth, int maxPages,
                     const ListingWatch& watch)
{
    struct Page
    {
        QString address;
        int level;
        int parent; // the page whose contents list it; -1 for the first
    };
    Listing listing;
    const LoadingView::PageLinks first = site.links(address);
    const QString within = scope.isEmpty() ? folderOf(first.address) : scope;
    const LinkedPages top = linkedPages(first, within, depth == 1 ? MostLinksFromOnePage : NoPageLimit);
    const QStringList topMissing = site.missing(top.addresses.sliced(1));

    std::vector<Page> pages;
    QList<int> order; // of pages, as listed
    ListedPages listed;
    QSet<QString> leftOut; // past the limit
    const auto list = [&](const QString& page, int level, int parent, qsizetype at) {
        // Past maxPages the page's key goes into leftOut, a set, so a page found several times is
        // counted once.
        if (order.size() >= maxPages) {
            leftOut.insert(pageKey(page));
            return -1;
        }
        pages.push_back({page, level, parent});
        const int index = static_cast<int>(pages.size() - 1);
        listed.add(page, index);
        // pages only grows, so indexes stay valid while order is edited; order alone gives the
        // final listing.
        order.insert(at, index);
        return index;
    };
    list(top.addresses.first(), 0, -1, 0);
    // After a redirect, first.address can differ from the address asked for; both are mapped to
    // page 0.
    listed.add(first.address, 0);
    for (const QString& page : top.addresses.sliced(1)) {
        if (topMissing.contains(page))
            listing.missing.append(page);
        else if (listed.find(page) < 0)
            list(page, 1, 0, order.size());
    }
    tell(watch, order.size());

    const auto isUnder = [&](int page, int ancestor) {
        for (int at = pages[page].parent; at >= 0; at = pages[at].parent) {
            if (at == ancestor)
                return true;
        }
        return false;
    };
    // Where the page after a page and the pages under it goes.
    const auto after = [&](int page) {
        qsizetype at = order.indexOf(page) + 1;
        while (at < order.size() && isUnder(order.at(at), page))
            ++at;
        return at;
    };
    // order grows during the loop, and next reaches entries inserted after it; it starts at 1
    // because the first page has already been read.
    for (qsizetype next = 1; next < order.size(); ++next) {
        const int page = order.at(next);
        // Pages at the depth limit stay listed but are not read, so depth 1 reads no page beyond
        // the first.
        if (pages[page].level >= depth)
            continue;
        if (stopped(watch)) {
            listing.stopped = true;
            break;
        }
        LoadingView::PageLinks links;
        try {
            links = site.links(pages[page].address);
        } catch (const Failure& failure) {
            listing.failed.append({pages[page].address, failure.description()});
            continue;
        }
        if (const int same = listed.sameAs(pages[page].address, links, page); same >= 0) {
            listing.sameAs.append({pages[page].address, pages[same].address});
            // A page found to be one already listed is removed; next-- makes the loop read the
            // entry that moves into its place.
            order.removeAt(next--);
            continue;
        }
        listed.add(links.address, page);
        const QStringList contents = contentsOf(links, within);
        QStringList unlisted = contents;
        unlisted.removeIf([&](const QString& linked) { return listed.find(linked) >= 0; });
        // Only links not yet listed are checked with the site, and no check is made when there are
        // none.
        const QStringList missing = unlisted.isEmpty() ? QStringList() : site.missing(unlisted);
        listing.missing.append(missing);
        // Each new page goes after the page its contents list before it (with that page's own pages),
        // the first after this page; a page listed before stays where it is.
        int previous = page;
        for (const QString& linked : contents) {
            const int known = listed.find(linked);
            if (known >= 0) {
                // A known page later in the order moves the insertion point after it; one earlier
                // in the order is left alone.
                if (order.indexOf(known) > next)
                    previous = known;
            } else if (!missing.contains(linked)) {
                // Example: contents A, B, C with B listed later: A goes right after this page and
                // the pages under it, then C goes after B and the pages under B.
                const int added = list(linked, pages[page].level + 1, page, after(previous));
                if (added >= 0)
                    previous = added;
            }
        }
        tell(watch, order.size());
    }
    for (const int page : std::as_const(order))
        listing.addresses.append(pages[page].address);
    listing.leftOut = top.leftOut + static_cast<int>(leftOut.size());
    return listing;
}

Listing nextChain(SitePages& site, const QString& address, const QString& scope, int maxPages,
                  const ListingWatch& watch)
{
    Listing listing;
    ListedPages listed;
    QString within = scope;
    for (QString page = address; !page.isEmpty();) {
        if (stopped(watch)) {
            listing.stopped = true;
            break;
        }
        if (listing.addresses.size() >= maxPages) {
            // leftOut is 1 because only the next page is known to be left out.
            listing.leftOut = 1;
            break;
        }
        LoadingView::PageLinks links;
        try {
            links = site.links(page);
        } catch (const Failure& failure) {
            // A failure on the start page reaches the caller; a later one is recorded and ends the
            // chain.
            if (listing.addresses.isEmpty())
                throw;
            listing.failed.append({page, failure.description()});
            break;
        }
        const int index = static_cast<int>(listing.addresses.size());
        if (const int same = listed.sameAs(page, links, index); same >= 0) {
            listing.sameAs.append({page, listing.addresses.at(same)});
            break;
        }
        if (within.isEmpty())
            within = folderOf(links.address);
        const QString reached = QUrl(links.address).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
        listing.addresses.append(reached);
        listed.add(page, index);
        listed.add(reached, index);
        tell(watch, listing.addresses.size());
        const QString next = pageWithin(links.next, within);
        // A Next link leading back to a page already listed ends the chain, so a loop of Next
        // links stops.
        page = listed.find(next) >= 0 ? QString() : next;
    }
    return listing;
}

} // namespace UrlSources
