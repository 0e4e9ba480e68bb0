/*
 * Reads the lists of pages that sites publish for machines. isPublishedList tells them apart by
 * their first bytes. readPublishedList unpacks gzip through gunzip and walks the XML once, keeping
 * a stack of open element names, and collects an address and a date for each entry (dates through
 * entryDate). Feed entries are then put oldest first, and only their addresses are returned.
 * publishedPages fetches one list and follows an index's sitemaps through readPublishedList; it
 * turns any problem, or bytes that are no list, into a thrown Failure, where readPublishedList
 * only reports it in problem.
 */
#include "sources/sitemaps.h"

#include "platform/failure.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace UrlSources {

namespace {

bool isGzip(QByteArrayView bytes)
{
    // Every gzip stream starts with these two bytes; fewer than two bytes are never taken for
    // gzip.
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

// The bytes a gzip stream packs; empty with problem set when it is broken.
QByteArray gunzip(const QByteArray& packed, QString& problem)
{
    z_stream stream{};
    // Adding 16 to MAX_WBITS tells zlib to expect a gzip header and trailer rather than a bare
    // zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        problem = u"cannot unpack it"_s;
        return {};
    }
    QByteArray unpacked;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    // Output grows by 256 KiB a pass, and the loop also stops once 512 MiB are unpacked; status is
    // then still Z_OK, so such a stream is reported as broken.
    constexpr qsizetype MostUnpacked = 512 * 1024 * 1024;
    while (status == Z_OK && unpacked.size() < MostUnpacked) {
        const qsizetype had = unpacked.size();
        unpacked.resize(had + 256 * 1024);
        stream.next_out = reinterpret_cast<Bytef*>(unpacked.data() + had);
        stream.avail_out = 256 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the part of the new chunk that inflate left unfilled, so unpacked holds only
        // bytes that were really unpacked.
        unpacked.resize(unpacked.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    // Input that ends before the stream does gives Z_BUF_ERROR on the next pass, and corrupt data
    // gives Z_DATA_ERROR; both end the loop and count as broken.
    if (status != Z_STREAM_END) {
        problem = u"its gzip packing is broken"_s;
        return {};
    }
    return unpacked;
}

// The date of a feed entry, of RSS (RFC 2822) or Atom (ISO 8601).
QDateTime entryDate(const QString& text)
{
    const QString trimmed = text.simplified();
    // ISO 8601 is tried first; text that is not valid as that is tried as RFC 2822, and an invalid
    // QDateTime comes back when neither fits.
    QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, Qt::RFC2822Date);
    return date;
}

} // namespace

bool isPublishedList(QByteArrayView bytes)
{
    // Gzipped bytes count without being unpacked, so any gzip stream passes here.
    if (isGzip(bytes))
        return true;
    // Only the first 4096 bytes are parsed, so the root element must start within them; a
    // declaration, comments or a doctype before it are passed over.
    QXmlStreamReader xml(bytes.first(std::min<qsizetype>(bytes.size(), 4096)).toByteArray());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            // The first start element decides; if the reader errs or runs out before one, the loop
            // ends and the answer is false.
            return name == u"urlset"_s || name == u"sitemapindex"_s || name == u"rss"_s || name == u"feed"_s;
        }
    }
    return false;
}

bool isPublishedListFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives false rather than a throw.
    return file.open(QIODevice::ReadOnly) && isPublishedList(file.read(4096));
}

QByteArray localFileBytes(const QString& pathOrAddress)
{
    const QUrl url(pathOrAddress);
    // A file: address becomes its local path; anything else, a plain path included, is opened as
    // given.
    QFile file(url.isLocalFile() ? url.toLocalFile() : pathOrAddress);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(Failure::FileNotFound, u"Cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
    return file.readAll();
}

PublishedList readPublishedList(const QByteArray& bytes, const QString& base)
{
    PublishedList list;
    // On failure gunzip sets list.problem and kind is still NotOne, so the caller sees both.
    const QByteArray text = isGzip(bytes) ? gunzip(bytes, list.problem) : bytes;
    if (!list.problem.isEmpty())
        return list;
    const QUrl baseUrl(base);
    // Each address is trimmed and resolved against base, so a relative address becomes an absolute
    // one under base.
    const auto resolved = [&](const QString& address) {
        return baseUrl.resolved(QUrl(address.trimmed())).toString(QUrl::FullyEncoded);
    };
    struct Entry
    {
        QString address;
        QDateTime date;
    };
    QList<Entry> entries;
    QXmlStreamReader xml(text);
    QStringList open; // the names of the elements the reader is in
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Each end tag pops what its start tag pushed; elements read whole by readElementText
            // are never pushed, because that call takes their end tag too.
            open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        // The root element sets the kind; any other root returns at once with no addresses and no
        // problem.
        if (open.isEmpty()) {
            list.kind = name == u"urlset"_s         ? PublishedList::Sitemap
                        : name == u"sitemapindex"_s ? PublishedList::SitemapIndex
                        : name == u"rss"_s || name == u"feed"_s ? PublishedList::Feed
                                                                : PublishedList::NotOne;
            if (list.kind == PublishedList::NotOne)
                return list;
        }
        const QString parent = open.isEmpty() ? QString() : open.last();
        // True only for elements directly inside item or entry, so a link or date nested deeper is
        // ignored.
        const bool inEntry = parent == u"item"_s || parent == u"entry"_s;
        // Both a sitemap's url and an index's sitemap give one undated entry for each loc, in
        // document order.
        if (name == u"loc"_s && (parent == u"url"_s || parent == u"sitemap"_s)) {
            entries.append({resolved(xml.readElementText()), {}});
            continue; // readElementText() ended the element
        }
        if (name == u"item"_s || name == u"entry"_s) {
            // Each feed entry starts empty; the branches below fill in the entry most recently
            // started.
            entries.append(Entry{});
        } else if (inEntry && !entries.isEmpty() && name == u"link"_s) {
            // RSS: the link's text; Atom: its href, the alternate one before any other.
            const QString rel = xml.attributes().value(u"rel"_s).toString();
            const QString href = xml.attributes().value(u"href"_s).toString();
            const QString address = href.isEmpty() ? xml.readElementText() : href;
            // The first link with no rel or with rel alternate is kept; later links, and links
            // with any other rel, leave the address alone.
            if ((rel.isEmpty() || rel == u"alternate"_s) && !address.trimmed().isEmpty() &&
                entries.last().address.isEmpty())
                entries.last().address = resolved(address);
            // An Atom link given by href was not read whole, so it falls through and is pushed,
            // and its end tag pops it.
            if (href.isEmpty())
                continue;
        } else if (inEntry && !entries.isEmpty() && name == u"guid"_s &&
                   xml.attributes().value(u"isPermaLink"_s) != u"false"_s) {
            const QString guid = xml.readElementText();
            // A guid counts only when no link came first and it looks like an address.
            if (entries.last().address.isEmpty() && guid.startsWith(u"http"_s))
                entries.last().address = resolved(guid);
            continue;
        } else if (inEntry && !entries.isEmpty() &&
                   (name == u"pubDate"_s || name == u"published"_s ||
                    (name == u"updated"_s && !entries.last().date.isValid()) || name == u"date"_s)) {
            // pubDate, published and date overwrite whenever they parse; updated is used only
            // while no date is set, so in an Atom entry published wins over updated in either
            // order.
            const QDateTime date = entryDate(xml.readElementText());
            if (date.isValid())
                entries.last().date = date;
            continue;
        }
        open.append(name);
    }
    // A parse error keeps the entries read before it and sets problem to where the reader stopped.
    if (list.kind != PublishedList::NotOne && xml.hasError())
        list.problem = u"line %1: %2"_s.arg(xml.lineNumber()).arg(xml.errorString());
    // Entries that never got an address, such as an item with neither a link nor a usable guid,
    // are dropped before ordering.
    entries.removeIf([](const Entry& entry) { return entry.address.isEmpty(); });
    if (list.kind == PublishedList::Feed) {
        // For example, entries dated 3, 1, 2 in feed order become 1, 2, 3, and stable_sort keeps
        // equal dates in feed order; if even one date is missing, the feed's order is simply
        // reversed.
        if (std::all_of(entries.cbegin(), entries.cend(), [](const Entry& entry) { return entry.date.isValid(); }))
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.date < b.date; });
        else
            std::reverse(entries.begin(), entries.end());
    }
    for (const Entry& entry : std::as_const(entries))
        list.addresses.append(entry.address);
    return list;
}

QStringList publishedPages(const QString& address, const std::function<QByteArray(const QString&)>& fetch)
{
    QStringList pages;
    // Addresses already fetched, compared as exact strings; this ends a cycle of indexes and reads
    // a sitemap named twice only once.
    QSet<QString> read;
    // The generic lambda takes itself as self so that it can recurse without a std::function.
    const auto readList = [&](const auto& self, const QString& at, int depth) -> void {
        if (read.contains(at))
            return;
        read.insert(at);
        const PublishedList list = readPublishedList(fetch(at), at);
        // A failing list throws wherever it sits in the nesting, which ends the whole read and
        // drops the pages gathered so far.
        if (list.kind == PublishedList::NotOne || !list.problem.isEmpty())
            throw Failure(Failure::InvalidArgument,
                          list.problem.isEmpty()
                              ? u"%1 is neither a sitemap nor a feed"_s.arg(at)
                              : u"%1 cannot be read as a sitemap or feed: %2"_s.arg(at, list.problem));
        if (list.kind != PublishedList::SitemapIndex) {
            // Pages are appended as listed; a page named by two sitemaps appears twice.
            pages.append(list.addresses);
            return;
        }
        for (const QString& sitemap : list.addresses) {
            // The top list is depth 1, so an index at depth 3 names sitemaps that are skipped
            // without notice.
            if (depth < 3)
                self(self, sitemap, depth + 1);
        }
    };
    readList(readList, address, 1);
    return pages;
}

} // namespace UrlSources
