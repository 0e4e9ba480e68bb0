#pragma once

#include "platform/loadingview.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class EventQueue;
class ProgressDisplay;
class InputBoxes;
class ListItems;
class MessageBoxes;
class PointerSurface;
class StepGuard;

// The pages that a contents page lists, for joining them in its order.
namespace UrlSources {

inline constexpr int MostLinksFromOnePage = 1000;

struct LinkedPages
{
    QStringList addresses; // the contents page's own first, then those it links to
    int leftOut = 0;       // links past the limit
};

// The pages that a contents page lists, in document order: the page itself first, then each
// address that one of its <a> or <area> elements leads to (its fragment dropped, each address once)
// that is an http, https or file address, lies within scope (an address prefix: by default the
// folder of the contents page) and does not end in the extension of a picture, a sound, a video,
// an archive, a package, a PDF, a style sheet or a script. Of those, the links of its table of
// contents: its main content's, where that leads to at least half of the pages the page leads to;
// else those of the block that leads to most (two at least: its navigation, a table of contents,
// a list); else every link; the links in the site's bars (links.inBar) left out where any others
// are left. At most `limit` links are taken.
LinkedPages linkedPages(const LoadingView::PageLinks& links, const QString& scope = {},
                        int limit = MostLinksFromOnePage);

// The default scope for a contents page's address: its folder, with its origin.
QString folderOf(const QString& address);

// The page that a link of a page leads to when it is one to take within scope (see linkedPages: an
// http, https or file page, within the scope's folder, not a picture, media or the like), without
// its fragment; else empty.
QString pageWithin(const QString& link, const QString& scope);

// The pages of a page's own tables of contents: the links of its dense blocks (see PageLinks), of
// those marked as contents where they lead anywhere, that stand in none of its bars, within scope,
// in order, each once, the page itself left out. A page that only refers to others lists none.
QStringList contentsOf(const LoadingView::PageLinks& links, const QString& scope);

// The pages of a site, read one at a time in a loading view.
class SitePages
{
public:
    SitePages() = default;
    SitePages(const SitePages&) = delete;
    SitePages& operator=(const SitePages&) = delete;
    virtual ~SitePages() = default;
    // The links of the page at address. Throws Failure when it cannot be loaded or read.
    virtual LoadingView::PageLinks links(const QString& address) = 0;
    // Of these addresses of the page last read, those its site's server says it does not have.
    virtual QStringList missing(const QStringList& addresses) = 0;
};

// Loads each page in view and reads it once it has settled as the view's load options ask (at most
// timeout, after which it is stopped and taken as it stands), serving the event queue meanwhile. A
// page after the first is read as soon as it has loaded when it then shows a table of contents or a
// Next link: a site's pages are read many times faster so, and one whose navigation a script builds
// still waits.
class ViewSitePages final : public SitePages
{
public:
    ViewSitePages(LoadingView& view, EventQueue& events, std::chrono::milliseconds timeout)
        : m_view(view), m_events(events), m_timeout(timeout)
    {
    }
    LoadingView::PageLinks links(const QString& address) override;
    QStringList missing(const QStringList& addresses) override { return m_view.missingPages(addresses); }

private:
    // Serves the event queue until done() or the deadline, when the page is stopped.
    void waitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

    LoadingView& m_view;
    EventQueue& m_events;
    std::chrono::milliseconds m_timeout;
    bool m_readFirst = false;
};

QString linksPrompt(); // "Enter website address to get the links of: "
QString howMuchPrompt();
// The page and those it lists; the whole site by its contents, to every level; the page and each
// that its Next leads to.
QStringList howMuchChoices();
// The message for a page whose links were cut, naming how many were left out.
QString leftOutMessage(int leftOut);
// The message for the pages a contents page links to that its site does not have.
QString missingMessage(const QStringList& missing);

struct LinksServices
{
    ListItems& list;
    InputBoxes& input;
    MessageBoxes& boxes;
    PointerSurface& pointer;
    LoadingView& view; // loads the pages of the site
    EventQueue& events;
    ProgressDisplay& progress;                  // "Listing 412 pages…"
    std::function<void(bool)> stoppable = {};   // whether Stop may be pressed
    std::function<bool()> stopRequested = {};   // whether it has been, since the listing began
};

// Get Links Within URL: asks for the address of a contents page (line 100), ends on an empty answer
// (102), asks how much of its site to list and ends when that is cancelled (103), shows the busy
// pointer (104), lists the pages (106: see contentsTree and nextChain; the progress tells how many so
// far, and Stop ends the listing), appends them (108), says what was left out (110: links past the
// limit, pages the site lacks, pages reached twice, a listing stopped), and puts the pointer back
// (112).
void addLinksWithin(const LinksServices& services, std::chrono::milliseconds timeout, StepGuard& guard);

} // namespace UrlSources
