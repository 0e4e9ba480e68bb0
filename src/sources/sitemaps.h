#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// Sitemaps and feeds: the lists of pages that sites publish for machines.
namespace UrlSources {

struct PublishedList
{
    enum Kind
    {
        NotOne,       // neither a sitemap nor a feed
        Sitemap,      // <urlset>: its pages, in order
        SitemapIndex, // <sitemapindex>: the sitemaps it names, in order
        Feed          // RSS 2.0 or Atom: each entry's page, oldest first
    } kind = NotOne;
    QStringList addresses;
    QString problem = {}; // why bytes that start like one could not be read
};

// Whether bytes are a sitemap or a feed, gzipped or not, by what they start with.
bool isPublishedList(QByteArrayView bytes);

// Reads a sitemap, a sitemap index, an RSS 2.0 or an Atom feed, unpacking gzipped bytes first. The
// entries of a feed come oldest first: by their dates where every entry has one, else in the
// reverse of the feed's order, newest first as feeds are written. Relative addresses are resolved
// against base.
PublishedList readPublishedList(const QByteArray& bytes, const QString& base = {});

// Whether the file at path is a sitemap or a feed (false too when it cannot be read).
bool isPublishedListFile(const QString& path);

// The bytes of a local file at a path or file: address; throws Failure when it cannot be read.
QByteArray localFileBytes(const QString& pathOrAddress);

// The pages of a sitemap or feed at an address: fetch gives the bytes at an address (and throws
// Failure when it cannot); the sitemaps that an index names are read in turn (an index within an
// index too, three deep at most), each once. Throws Failure when the address gives neither a sitemap
// nor a feed.
QStringList publishedPages(const QString& address, const std::function<QByteArray(const QString&)>& fetch);

} // namespace UrlSources
