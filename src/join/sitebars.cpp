#include "join/sitebars.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

QString originOf(const PageRead& page)
{
    return page.addresses.isEmpty() ? QString() : siteOf(QUrl(page.addresses.last()));
}

// A block of a joined page, with the texts of its links as a set.
struct Placed
{
    qsizetype page;
    const PageBlock* block;
    QSet<QString> linkTexts;
};

// Whether at least half of one's link texts are among the other's.
bool sharesLinks(const PageBlock& one, const Placed& other)
{
    if (one.linkTexts.isEmpty() || other.linkTexts.isEmpty())
        return false;
    const auto shared = std::count_if(one.linkTexts.cbegin(), one.linkTexts.cend(),
                                      [&](const QString& text) { return other.linkTexts.contains(text); });
    return shared * 2 >= one.linkTexts.size();
}

// Both stand in the same place (that of the other's was looked up), and at the same place among
// their siblings, counted from the start or from the end.
bool repeats(const PageBlock& one, const Placed& other)
{
    const PageBlock& block = *other.block;
    if (one.fromStart != block.fromStart && one.fromEnd != block.fromEnd)
        return false;
    return (one.listsContent && block.listsContent) || (one.menu && block.menu) || one.markupHash == block.markupHash ||
           (!one.textHash.isEmpty() && one.textHash == block.textHash) || sharesLinks(one, other);
}

// The page without the blocks at these indices: its markup, and its references and names.
void leaveOut(PageRead& page, const QList<qsizetype>& dropped)
{
    QString markup;
    qsizetype copied = 0;
    QList<std::pair<qsizetype, qsizetype>> cuts; // where each cut was, and how much was cut up to it
    qsizetype cut = 0;
    for (const qsizetype index : dropped) {
        const PageBlock& block = page.blocks.at(index);
        markup += QStringView(page.markup).sliced(copied, block.at - copied);
        copied = block.at + block.length;
        cut += block.length;
        cuts.append({block.at, cut});
    }
    markup += QStringView(page.markup).sliced(copied);

    QList<Reference> references;
    QStringList names;
    for (Reference reference : std::as_const(page.references)) {
        qsizetype shift = 0;
        bool inCut = false;
        for (qsizetype i = 0; i < cuts.size(); ++i) {
            const PageBlock& block = page.blocks.at(dropped.at(i));
            if (reference.at >= block.at + block.length)
                shift = cuts.at(i).second;
            else {
                inCut = reference.at >= block.at;
                break;
            }
        }
        if (inCut)
            continue;
        reference.at -= shift;
        if (reference.kind == Reference::Name && !names.contains(reference.value))
            names.append(reference.value);
        references.append(std::move(reference));
    }
    page.markup = std::move(markup);
    if (!page.references.isEmpty() || !page.names.isEmpty()) {
        page.references = std::move(references);
        page.names = std::move(names);
    }
    page.blocks.clear();
}

} // namespace

QString siteOf(const QUrl& address)
{
    return address.scheme() + QStringLiteral("://") + address.host() + u':' + QString::number(address.port());
}

SiteBarsLeftOut leaveOutSiteBars(QList<PageRead>& pages)
{
    // The blocks of every page, by where they stand; and the pages with blocks of each site.
    QHash<QString, QList<Placed>> byPlace;
    QList<QString> origins;
    QHash<QString, QSet<QString>> withBlocks;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        origins.append(originOf(pages.at(i)));
        for (const PageBlock& block : std::as_const(pages.at(i).blocks))
            byPlace[block.place].append({i, &block, QSet<QString>(block.linkTexts.cbegin(), block.linkTexts.cend())});
        if (!pages.at(i).blocks.isEmpty())
            withBlocks[origins.last()].insert(pages.at(i).addresses.last());
    }
    const auto sameSite = [&](qsizetype one, qsizetype other) {
        return one != other && origins.at(one) == origins.at(other) &&
               pages.at(one).addresses.last() != pages.at(other).addresses.last();
    };

    SiteBarsLeftOut result;
    QList<QList<qsizetype>> droppedOf(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PageRead& page = pages.at(i);
        if (page.blocks.isEmpty())
            continue;
        // Another page of its site has blocks to compare them with.
        if (withBlocks.value(origins.at(i)).size() < 2) {
            result.keptWhole.append(i);
            continue;
        }
        const auto repeated = [&](qsizetype b) {
            const PageBlock& block = page.blocks.at(b);
            const QList<Placed>& others = *byPlace.constFind(block.place);
            return std::any_of(others.cbegin(), others.cend(),
                               [&](const Placed& other) { return sameSite(i, other.page) && repeats(block, other); });
        };
        // Each run, from its start and from its end, up to a block of the page's own.
        QList<qsizetype>& dropped = droppedOf[i];
        for (qsizetype start = 0; start < page.blocks.size();) {
            qsizetype end = start;
            while (end < page.blocks.size() && page.blocks.at(end).run == page.blocks.at(start).run)
                ++end;
            qsizetype first = start;
            while (first < end && repeated(first))
                dropped.append(first++);
            qsizetype last = end;
            while (last > first && repeated(last - 1))
                --last;
            for (qsizetype b = last; b < end; ++b)
                dropped.append(b);
            start = end;
        }
        qsizetype droppedText = 0;
        for (const qsizetype b : std::as_const(dropped))
            droppedText += page.blocks.at(b).textLength;
        if ((page.textLength - droppedText) * 10 < page.textLength)
            droppedOf[i].clear();
    }
    // Only once every page was compared with the others as it was read.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (!droppedOf.at(i).isEmpty()) {
            qsizetype words = 0;
            qsizetype text = 0;
            for (const qsizetype b : std::as_const(droppedOf.at(i))) {
                words += pages.at(i).blocks.at(b).words;
                text += pages.at(i).blocks.at(b).textLength;
            }
            result.pages.append({i, words, text * 3 > pages.at(i).textLength});
            leaveOut(pages[i], droppedOf.at(i));
        }
        pages[i].blocks.clear();
    }
    return result;
}
