#pragma once

#include "platform/pageread.h"

#include <QList>
#include <QString>
#include <QUrl>

// The bars that a site repeats on its pages (headers, menus, Prev/Next bars, banners), left out of
// the joined pages that were read with their blocks (see PageBlock): a block goes when another
// joined page of its site (the same origin, another address) has a block in the same place (the
// same elements from the body, and the same place among its siblings from the start or the end)
// with the same markup or the same text, with links most of whose labels the other's has too (Prev and
// Next, whatever they lead to), or where both are menus, or tables of their pages' own contents. Only the
// blocks at either end of their run go, up to the first that is the page's own: what repeats between a
// page's own blocks is its own too. The references within a block go with it; those after it follow. A page that would keep less than a
// tenth of its text (it is the same as another) keeps it all.
//
// Says which pages, by index, had blocks but kept them all because no other joined page of their
// site had any to compare them with, and what each page that lost any lost.
struct SiteBarsLeftOut
{
    struct Page
    {
        qsizetype page;
        qsizetype words;   // in the blocks left out
        bool mostOfIt;     // more than a third of the page's text
    };
    QList<qsizetype> keptWhole;
    QList<Page> pages;
};
SiteBarsLeftOut leaveOutSiteBars(QList<PageRead>& pages);

// The site of an address, for telling whether two pages are of one site: its scheme, host and port.
QString siteOf(const QUrl& address);
