/*
 * Strips from each page's name the part before or after a separator that its site repeats across
 * its pages. A first pass records each page's site and counts, per site, the prefix and the suffix
 * of each name. A second pass removes a suffix, then a prefix of what is left, only where common()
 * holds, and trims the result.
 */
#include "join/chapternames.h"

#include "join/sitebars.h"

#include <QHash>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Each separator has spaces around its mark, so a hyphen inside a word such as "e-mail" does not
// split a name.
const QStringList Separators = {u" | "_s, u" - "_s, u" – "_s, u" — "_s, u" · "_s, u" :: "_s, u" » "_s};

enum class End
{
    Start,
    Finish
};

// The part of a name before its first separator (its end included), or after its last (its start
// included); empty when it has none, or when nothing of the name would be left.
QString affix(const QString& name, End end)
{
    qsizetype best = -1;
    QString separator;
    for (const QString& candidate : Separators) {
        const qsizetype at = end == End::Start ? name.indexOf(candidate) : name.lastIndexOf(candidate);
        // at > 0 leaves out a separator at the very start, where the prefix before it would be
        // empty.
        if (at > 0 && (best < 0 || (end == End::Start ? at < best : at > best))) {
            best = at;
            separator = candidate;
        }
    }
    if (best < 0)
        return {};
    // Example: "File system | Node.js v18 Documentation" with Finish gives " | Node.js v18
    // Documentation"; with Start it gives "File system | ".
    const QString part = end == End::Start ? name.left(best + separator.size()) : name.mid(best);
    return part.size() < name.size() ? part : QString();
}

} // namespace

namespace ChapterNames {

QStringList of(const QList<PageRead>& pages)
{
    QStringList names;
    QStringList sites;
    QHash<QString, int> pagesOfSite;
    QHash<std::pair<QString, QString>, int> sharing; // (site, affix) -> pages
    for (const PageRead& page : pages) {
        names.append(page.name());
        sites.append(siteOf(QUrl(page.addresses.value(0))));
        ++pagesOfSite[sites.last()];
        for (const End end : {End::Start, End::Finish})
            if (const QString part = affix(names.last(), end); !part.isEmpty())
                ++sharing[{sites.last(), part}];
    }
    const auto common = [&](const QString& site, const QString& part) {
        const int count = sharing.value({site, part});
        // Example: a site of 5 pages, 3 of them ending in " | Docs": 3 ≥ 2 and 6 ≥ 5, so the
        // suffix goes; with only 2 of 5, 4 < 5 and each keeps it.
        return !part.isEmpty() && count >= 2 && 2 * count >= pagesOfSite.value(site);
    };
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString& name = names[i];
        if (const QString suffix = affix(name, End::Finish); common(sites.at(i), suffix))
            name.chop(suffix.size());
        if (const QString prefix = affix(name, End::Start); common(sites.at(i), prefix))
            name.remove(0, prefix.size());
        name = name.trimmed();
    }
    return names;
}

} // namespace ChapterNames
