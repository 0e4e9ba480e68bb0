#pragma once

#include "platform/pageread.h"

#include <QList>
#include <QStringList>

// The names a book lists its joined pages by (in its contents, a PDF's outline, an EPUB's menu):
// each page's name (PageRead::name()) without what its site puts before or after the name of each
// of its pages ("File system | Node.js v18 Documentation", "Home - MkDocs"). Such a part is one
// that stands apart from the page's own name by a separator (" | ", " - ", " – ", " — ", " · ",
// " :: ", " » ") and that at least two pages of a site, and half of them or more, have: a part
// that few pages have is their own. A name is never left empty.
namespace ChapterNames {

QStringList of(const QList<PageRead>& pages);

} // namespace ChapterNames
