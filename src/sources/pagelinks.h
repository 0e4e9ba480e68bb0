#pragma once

#include "platform/loadingview.h"

#include <QString>
#include <QStringList>

#include <chrono>

class EventQueue;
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
    QStringList missing = {}; // linked to, but not on the site: left out of addresses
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

// Loads the contents page in view, waits until it has settled (at most timeout, after which it is
// stopped and taken as it stands), serving the event queue meanwhile, and gives the pages it links
// to, but those its site's server says it does not have. Throws Failure when the page cannot be
// loaded or read.
LinkedPages linksWithin(LoadingView& view, EventQueue& events, const QString& address, const QString& scope,
                        std::chrono::milliseconds timeout);

QString linksPrompt(); // "Enter website address to get the links of: "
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
    LoadingView& view; // loads the contents page
    EventQueue& events;
};

// Get Links Within URL: asks for the address of a contents page (line 100), ends on an empty answer
// (102), shows the busy pointer (104), loads the page and reads its links (106), appends the page
// and the pages it links to (108), says how many links were left out when there were too many
// (110), and puts the pointer back (112).
void addLinksWithin(const LinksServices& services, std::chrono::milliseconds timeout, StepGuard& guard);

} // namespace UrlSources
