/*
 * Turns the links read from a loaded page into the addresses of pages to list, and drives the Get
 * Links Within command. pageWithin filters a single link by scheme, origin, path prefix and
 * extension; contentsOf and linkedPages choose among a page's link blocks and drop duplicates.
 * ViewSitePages loads each page in a LoadingView, serving the event queue until the page is
 * complete or settled or its timeout passes. addLinksWithin asks for an address and a choice, runs
 * contentsTree or nextChain over a ViewSitePages, appends the resulting addresses and shows what
 * was left out.
 */
#include "sources/pagelinks.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "platform/eventqueue.h"
#include "platform/inputboxes.h"
#include "platform/listitems.h"
#include "platform/messageboxes.h"
#include "platform/pointer.h"
#include "platform/progressdisplay.h"
#include "sources/sitelisting.h"

#include <QScopeGuard>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace UrlSources {

namespace {

// The last part of a path that is not a page's: pictures, sounds, videos, archives, packages,
// PDF, style sheets and scripts.
bool isNotAPage(const QUrl& url)
{
    // Built once, on the first call; a name is looked up by the lowercased text after its last
    // dot.
    static const QSet<QString> extensions = {
        // pictures
        u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s, u"avif"_s, u"svg"_s, u"svgz"_s, u"ico"_s, u"bmp"_s,
        u"tif"_s, u"tiff"_s, u"apng"_s, u"heic"_s, u"heif"_s, u"jxl"_s,
        // sounds
        u"mp3"_s, u"wav"_s, u"ogg"_s, u"oga"_s, u"opus"_s, u"flac"_s, u"m4a"_s, u"aac"_s, u"weba"_s, u"mid"_s,
        u"midi"_s, u"wma"_s,
        // videos
        u"mp4"_s, u"m4v"_s, u"webm"_s, u"ogv"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"wmv"_s, u"mpg"_s, u"mpeg"_s, u"3gp"_s,
        u"flv"_s,
        // archives
        u"zip"_s, u"tar"_s, u"gz"_s, u"tgz"_s, u"bz2"_s, u"tbz2"_s, u"xz"_s, u"txz"_s, u"zst"_s, u"7z"_s, u"rar"_s,
        u"lz"_s, u"lzma"_s, u"z"_s, u"cab"_s, u"iso"_s,
        // packages
        u"deb"_s, u"rpm"_s, u"apk"_s, u"msi"_s, u"exe"_s, u"dmg"_s, u"pkg"_s, u"jar"_s, u"war"_s, u"whl"_s, u"gem"_s,
        u"snap"_s, u"flatpak"_s, u"appimage"_s, u"nupkg"_s, u"crx"_s, u"xpi"_s,
        // documents, style sheets and scripts
        u"pdf"_s, u"css"_s, u"js"_s, u"mjs"_s, u"cjs"_s};
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Requiring dot > 0 means a name with no dot, or one whose only dot is its first character
    // such as ".zip", counts as a page; "Photo.JPG" gives "jpg" and matches.
    return dot > 0 && extensions.contains(name.sliced(dot + 1).toLower());
}

QUrl withoutFragment(const QString& address)
{
    return QUrl(address).adjusted(QUrl::RemoveFragment);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme() == u"http"_s ? 80 : url.scheme() == u"https"_s ? 443 : -1);
    };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

} // namespace

QString folderOf(const QString& address)
{
    const QUrl url = withoutFragment(address).adjusted(QUrl::RemoveQuery | QUrl::RemoveFilename);
    return url.toString(QUrl::FullyEncoded);
}

QString pageWithin(const QString& link, const QString& scope)
{
    const QUrl within(scope);
    const QUrl url = withoutFragment(link);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s && scheme != u"file"_s) ||
        !sameOrigin(url, within) || !url.path(QUrl::FullyEncoded).startsWith(within.path(QUrl::FullyEncoded)) ||
        isNotAPage(url))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QStringList contentsOf(const LoadingView::PageLinks& links, const QString& scope)
{
    // Seeding taken with the page's own address keeps a link back to the page itself out of the
    // result.
    const QString pageAddress = withoutFragment(links.address).toString(QUrl::FullyEncoded);
    const auto pagesOf = [&](bool markedOnly) {
        QStringList pages;
        QSet<QString> taken{pageAddress};
        for (const LoadingView::PageLinks::Block& block : links.blocks) {
            // Only dense blocks count; on the marked pass, only those also marked as contents.
            if (!block.dense || (markedOnly && !block.marked))
                continue;
            // Block bounds are clamped to the link list, so a block starting below zero or running
            // past the end reads only existing links.
            for (qsizetype i = std::max<qsizetype>(block.first, 0); i < std::min(block.end, links.links.size()); ++i) {
                const QString address = pageWithin(links.links.at(i), scope);
                // inBar may be shorter than links; a link without an entry counts as not in a bar.
                if (address.isEmpty() || (i < links.inBar.size() && links.inBar.at(i)) || taken.contains(address))
                    continue;
                taken.insert(address);
                pages.append(address);
            }
        }
        return pages;
    };
    const QStringList marked = pagesOf(true);
    // Marked blocks win whenever they yield any page; otherwise every dense block is used, and a
    // page with no dense block gives an empty list.
    return marked.isEmpty() ? pagesOf(false) : marked;
}

LinkedPages linkedPages(const LoadingView::PageLinks& links, const QString& scope, int limit)
{
    const QString pageAddress = withoutFragment(links.address).toString(QUrl::FullyEncoded);
    const QString within = scope.isEmpty() ? folderOf(links.address) : scope;
    // The page that a link leads to, when it is one to take; else empty.
    const auto pageOf = [&](const QString& link) {
        const QString address = pageWithin(link, within);
        // Links back to the page itself are dropped here, so it appears only once, at the front of
        // the result.
        return address == pageAddress ? QString() : address;
    };
    const auto inBar = [&](qsizetype i) { return i < links.inBar.size() && links.inBar.at(i); };
    // The pages that links[first, end) lead to, in order, each once; with or without those of bars.
    const auto pagesIn = [&](qsizetype first, qsizetype end, bool bars) {
        QStringList pages;
        QSet<QString> taken;
        for (qsizetype i = std::max<qsizetype>(first, 0); i < std::min(end, links.links.size()); ++i) {
            const QString address = pageOf(links.links.at(i));
            if (address.isEmpty() || (!bars && inBar(i)) || taken.contains(address))
                continue;
            taken.insert(address);
            pages.append(address);
        }
        return pages;
    };

    // The contents: those of the main content's lists, in order, when they lead to most of the pages
    // the page does (leaving out its bars), else those of the block that leads to most, then those of
    // the page without its bars, then every link of the page.
    const QStringList ownPages = pagesIn(0, links.links.size(), false);
    QStringList contents;
    QSet<QString> listed;
    for (const LoadingView::PageLinks::Block& block : links.blocks) {
        if (!block.main)
            continue;
        for (const QString& listedPage : pagesIn(block.first, block.end, false)) {
            if (!listed.contains(listedPage)) {
                listed.insert(listedPage);
                contents.append(listedPage);
            }
        }
    }
    // Example: main blocks giving 3 pages while the page without its bars leads to 8: 3*2 < 8, so
    // the main content is dropped in favour of the largest other block; with 4 of 8 it is kept.
    if (contents.size() * 2 < ownPages.size())
        contents.clear();
    if (contents.isEmpty()) {
        for (const LoadingView::PageLinks::Block& block : links.blocks) {
            const QStringList pages = pagesIn(block.first, block.end, false);
            // Only a non-main block of two pages or more is taken; on a tie the earlier block
            // stays, since the test is strictly greater.
            if (!block.main && pages.size() >= 2 && pages.size() > contents.size())
                contents = pages;
        }
    }
    if (contents.isEmpty())
        contents = ownPages.isEmpty() ? pagesIn(0, links.links.size(), true) : ownPages;

    LinkedPages found;
    found.addresses.append(pageAddress);
    // Example: 1500 contents with limit 1000 give the page itself plus 1000 addresses and leftOut
    // 500; the page itself is not counted against the limit.
    found.addresses.append(contents.first(std::min<qsizetype>(contents.size(), limit)));
    found.leftOut = static_cast<int>(std::max<qsizetype>(contents.size() - limit, 0));
    return found;
}

void ViewSitePages::waitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    // The view is advanced before the first check and again after each wait, so done() always sees
    // fresh state.
    for (m_view.advance(); !done(); m_view.advance()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_events.now());
        // Once the deadline has passed, the page is stopped and the wait ends; the caller then
        // reads whatever the view holds.
        if (left.count() <= 0) {
            m_view.stop();
            return;
        }
        // Waiting at most 50 ms at a time makes done() and the deadline be rechecked often.
        m_events.waitForEvents(std::min(left, std::chrono::milliseconds(50)));
    }
}

LoadingView::PageLinks ViewSitePages::links(const QString& address)
{
    m_view.navigate(address);
    const auto deadline = m_events.now() + m_timeout;
    // The same deadline is given to the view and bounds both waits below, so one timeout covers
    // the whole read of a page.
    m_view.setDeadline(deadline);
    const auto complete = [this] { return m_view.readyState() == LoadingView::Complete; };
    // std::exchange returns the old flag: false on the first call, so the first page always waits
    // to settle; a later page returns right after loading when it shows a Next link or a dense
    // block.
    if (std::exchange(m_readFirst, true)) {
        waitUntil(complete, deadline);
        LoadingView::PageLinks links = m_view.links();
        if (!links.next.isEmpty() || std::any_of(links.blocks.cbegin(), links.blocks.cend(),
                                                 [](const LoadingView::PageLinks::Block& block) { return block.dense; }))
            return links;
    }
    // Navigation built by script counts: the page is read once it has settled.
    waitUntil([&] { return complete() && m_view.isSettled(); }, deadline);
    return m_view.links();
}

QString linksPrompt()
{
    return QStringLiteral("Enter website address to get the links of: ");
}

QString leftOutMessage(int leftOut)
{
    // %1 receives leftOut and %2 the per-page limit.
    return QStringLiteral("%1 more links were left out: at most %2 are taken from one page.")
        .arg(leftOut)
        .arg(MostLinksFromOnePage);
}

QString missingMessage(const QStringList& missing)
{
    return QStringLiteral("Left out %1 linked pages that the site does not have:\n%2")
        .arg(missing.size())
        .arg(missing.join(u'\n'));
}

QString howMuchPrompt()
{
    return QStringLiteral("Which pages of the site?");
}

QStringList howMuchChoices()
{
    // addLinksWithin acts on the index of the chosen text: 0 one level, 1 every level, 2 the Next
    // chain.
    return {QStringLiteral("This page and the pages it lists"),
            QStringLiteral("The whole site: its contents followed to every level, in reading order"),
            QStringLiteral("This page and each page after it, following its Next links")};
}

namespace {

// What a listing left out, as a message; empty when nothing was.
QString leftOutOf(const Listing& listing)
{
    QStringList said;
    // Each section becomes one entry, in this order: stopped, past the limit, missing, reached
    // twice, failed; entries are joined by a blank line.
    if (listing.stopped)
        said.append(QStringLiteral("Listing was stopped: the %1 pages listed so far were added.")
                        .arg(listing.addresses.size()));
    if (listing.leftOut > 0)
        said.append(leftOutMessage(listing.leftOut));
    if (!listing.missing.isEmpty())
        said.append(missingMessage(listing.missing));
    // A heading naming how many, then a line a page.
    const auto sayPages = [&](const QString& heading, const QList<std::pair<QString, QString>>& pages,
                              const QString& line) {
        if (pages.isEmpty())
            return;
        // The heading's %1 takes the count; each line's %1 and %2 take the page and its partner or
        // its error.
        QStringList lines{heading.arg(pages.size())};
        for (const auto& [page, about] : pages)
            lines.append(line.arg(page, about));
        said.append(lines.join(u'\n'));
    };
    sayPages(QStringLiteral("Listed once %1 pages reached by two addresses:"), listing.sameAs,
             QStringLiteral("%1 (the same page as %2)"));
    sayPages(QStringLiteral("The links of %1 pages could not be read:"), listing.failed, QStringLiteral("%1: %2"));
    return said.join(QStringLiteral("\n\n"));
}

} // namespace

void addLinksWithin(const LinksServices& services, std::chrono::milliseconds timeout, StepGuard& guard)
{
    QString answer;
    guard.run(Steps::LinksWithin::Ask, [&] { answer = services.input.ask(linksPrompt()); });
    if (guard.endsHandler(Steps::LinksWithin::EndOnEmptyAnswer, [&] { return answer.isEmpty(); }))
        return;
    int howMuch = -1;
    guard.run(Steps::LinksWithin::ChooseHowMuch,
              [&] { howMuch = services.input.choose(howMuchPrompt(), howMuchChoices()); });
    // A negative choice, or the initial -1 when the choosing step did not set it, ends the command
    // before the busy pointer is shown.
    if (howMuch < 0)
        return;
    guard.run(Steps::LinksWithin::ShowBusy, [&] { services.pointer.setMousePointer(MousePointer::Busy); });
    Listing listing;
    guard.run(Steps::LinksWithin::ReadLinks, [&] {
        const auto stoppable = [&](bool may) {
            if (services.stoppable)
                services.stoppable(may);
        };
        stoppable(true);
        // The scope guard runs when this lambda exits, whether the listing returns or throws, so
        // Stop is disabled and the progress text cleared either way.
        const auto ended = qScopeGuard([&] {
            stoppable(false);
            services.progress.setText({});
        });
        const ListingWatch watch{
            .listed = [&](int listed) { services.progress.setText(QStringLiteral("Listing %1 pages…").arg(listed)); },
            .stopped = services.stopRequested};
        // A new ViewSitePages for each command, so its first-read flag starts clear and the start
        // page always waits to settle.
        ViewSitePages site(services.view, services.events, timeout);
        // An empty scope lets contentsTree and nextChain each take the folder of the page first
        // reached.
        listing = howMuch == 2 ? nextChain(site, answer, {}, NoPageLimit, watch)
                               : contentsTree(site, answer, {}, howMuch == 0 ? 1 : AllLevels, NoPageLimit, watch);
    });
    guard.run(Steps::LinksWithin::AppendPages, [&] {
        // Appended only after the listing ends, in listing order; a stopped listing still appends
        // the pages it had.
        for (const QString& address : std::as_const(listing.addresses))
            services.list.add(address);
    });
    // The message box is skipped when nothing was left out.
    if (const QString said = leftOutOf(listing); !said.isEmpty())
        guard.run(Steps::LinksWithin::SayLeftOut, [&] { services.boxes.show(said); });
    guard.run(Steps::LinksWithin::ShowDefault, [&] { services.pointer.setMousePointer(MousePointer::Default); });
}

} // namespace UrlSources
