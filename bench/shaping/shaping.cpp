// Times the shaping of books whose pages all use the same ids, as the pages of one documentation
// set do (top, content, footer, ...), and prints one line per size.
//
//   quiltpage_bench_shaping [PAGES ...]   (default: 500 1000 2000 4000)

#include "join/shaping.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Every page gets the same thirty id names, section-0 to section-29, so across a book each id is
// used once per page.
constexpr int sharedIds = 30;

PageRead pageWithSharedIds(int number)
{
    // Starts with empty markup, a title and the page's own address; the loop below fills in the
    // markup, references and names.
    PageRead page{QString(), QStringLiteral("Page %1").arg(number),
                  {QStringLiteral("http://docs.example/page-%1.html").arg(number)}};
    for (int id = 0; id < sharedIds; ++id) {
        const QString name = QStringLiteral("section-%1").arg(id);
        page.markup += QStringLiteral("<h2 id=\"");
        // A reference's offset is the markup length before its text is appended, so it points at
        // the text itself; for section-0 the Name is at 8 (after <h2 id=") with length 9, and the
        // Fragment at 40 with length 10 to cover the '#'.
        page.references.append({Reference::Name, page.markup.size(), name.size(), name});
        page.markup += name + QStringLiteral("\">Section</h2><a href=\"");
        page.references.append({Reference::Fragment, page.markup.size(), name.size() + 1, u'#' + name});
        page.markup += u'#' + name + QStringLiteral("\">here</a>");
        page.names.append(name);
    }
    return page;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    // An argument that is not a number reads as 0 and gives a run with no pages.
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        sizes.append(argument.toInt());
    if (sizes.isEmpty())
        sizes = {500, 1000, 2000, 4000};
    for (const int size : sizes) {
        QList<PageRead> pages;
        for (int number = 1; number <= size; ++number)
            pages.append(pageWithSharedIds(number));
        // The timer starts after the pages are built, so only shapedParts is timed.
        QElapsedTimer timer;
        timer.start();
        const QStringList parts = shapedParts(pages, {.linkPages = true, .contents = true});
        std::printf("%5d pages sharing %d ids: shaped in %7.3f s (%lld parts)\n", size, sharedIds,
                    static_cast<double>(timer.nsecsElapsed()) / 1e9, static_cast<long long>(parts.size()));
    }
    return 0;
}
