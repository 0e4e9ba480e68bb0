#pragma once

#include "platform/loadingview.h"

#include <QList>
#include <QStringList>

// How the joined file is shaped once the last page is in: where its shape depends on which pages
// were joined, it is made over the whole composed page.
struct Shaping
{
    bool linkPages = false; // links among the joined pages lead within the file
    bool contents = false;  // a list of the joined pages comes first

    bool any() const { return linkPages || contents; }
};

// The joined file's body, part by part, from pages read for shaping (with their names and
// references). Each page's part starts with an empty anchor whose id is unique in the file, and the
// names of each page (ids, and the names of <a> and <map>) are made unique in the file: a name that
// an earlier part (or an anchor) uses is renamed in the later part, and the references to it within
// that part follow. With linkPages, a link to a joined page (the same address but for the fragment;
// the first part of a page joined twice) leads to its part: to the name its fragment names there
// (as is, else percent-decoded), else to its anchor. With contents, a list of the pages, each its
// title, else its first heading, else its address, linking to its part, comes first.
struct ShapedPage
{
    QString contents;  // empty without contents
    QStringList parts; // one for each page, in order
};
ShapedPage shapedPage(const QList<PageRead>& pages, const Shaping& shaping);
