#pragma once

#include "sources/pagelinks.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <utility>

// The pages of a whole site in its reading order: its contents followed to any depth, or its
// "Next" links followed from a first page to the last.
namespace UrlSources {

inline constexpr int AllLevels = std::numeric_limits<int>::max();
inline constexpr int NoPageLimit = std::numeric_limits<int>::max();

// What stands for a page when telling whether two addresses are the same page: the address without
// its fragment, a folder's index.html (or .htm) as the folder itself.
QString pageKey(const QString& address);

// How a listing shows how far it has come, and learns that it is to stop.
struct ListingWatch
{
    std::function<void(int listed)> listed = {}; // after each page read, with the pages listed so far
    std::function<bool()> stopped = {};          // asked before each page is read
};

struct Listing
{
    QStringList addresses;
    QList<std::pair<QString, QString>> sameAs;  // a page left out, and the one listed that it is
    QList<std::pair<QString, QString>> failed;  // a page whose links could not be read, and why
    QStringList missing;                        // linked to, but not on the site: left out
    int leftOut = 0;   // pages past the limit (a Next chain that goes on: 1)
    bool stopped = false; // the listing was stopped before its end
};

// The contents page, then the pages of its contents (see linkedPages), each followed by those of
// its own table of contents (see contentsOf) down to depth levels (1: the contents page's only),
// depth first, so that each page's own pages come right after it and before the page that follows
// it: the site's reading order. Each page is listed once, where it is first reached: a page that
// turns out to be one listed already (its address after redirects, or its canonical address) is left
// out again. At most maxPages are listed: the first found, each in its place. Throws Failure when the contents page cannot be read; a
// page further in that cannot be read stays listed, without pages of its own.
Listing contentsTree(SitePages& site, const QString& address, const QString& scope, int depth, int maxPages,
                     const ListingWatch& watch);

// The page, then the page its "Next" leads to (see PageLinks::next), and so on until a page has
// none, its Next leads out of scope or back to a page already listed, or maxPages are listed.
// Throws Failure when the first page cannot be read; the chain ends at a later one that cannot.
Listing nextChain(SitePages& site, const QString& address, const QString& scope, int maxPages,
                  const ListingWatch& watch);

} // namespace UrlSources
