#pragma once

#include "platform/loadingview.h"
#include "platform/pageread.h"

#include <QDataStream>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the pages of a book gave when they were joined into it, kept so that a run that stopped (or
// was killed) goes on where it stopped, and a book is made again from the pages that did not change:
// each page's read (its markup with its pictures, its styles, its names), the pictures it kept as
// addresses, and what its server said to know it by (ETag, Last-Modified), one file a page, written
// whole or not at all; and the book's last run: its list, its options and whether it finished.
// A book's folder is named by its output file, in the user's cache folder
// ($XDG_CACHE_HOME/quiltpage, the user's alone). A page's read is kept by its address and the
// options it was read with: a run with other options reads it afresh.
class BookCache
{
public:
    // The cache of the book written to this file.
    explicit BookCache(const QString& output, const QString& root = defaultRoot());
    static QString defaultRoot();
    const QString& folder() const { return m_folder; }
    const QString& root() const { return m_root; }
    // What all books may take together: the books used longest ago go first.
    static constexpr qint64 defaultLimit = qint64(2) << 30;

    struct Page
    {
        PageRead read;
        QList<std::pair<QString, QString>> keptPictures = {}; // picture, why
        QString etag = {};
        QString lastModified = {};
    };
    // The page read with those options, when kept; a file that cannot be read is none.
    std::optional<Page> page(const QString& address, const QString& readKey) const;
    // What its server said to know that kept page by, without reading the page itself.
    std::optional<LoadingView::KnownPage> knownPage(const QString& address, const QString& readKey) const;
    bool has(const QString& address, const QString& readKey) const;
    // Keeps the page read. Throws Failure when it cannot be written.
    void keep(const QString& address, const QString& readKey, const Page& page);

    struct Run
    {
        QStringList addresses;
        QJsonObject options;   // as the run's starter gave them, to run it again
        bool finished = false; // its file was written
        QString output = {};
        bool offered = false; // unfinished, the person said not to go on with it when the window asked
    };
    // The run left unfinished most lately, of those not yet offered, if any.
    static std::optional<Run> lastUnfinished(const QString& root = defaultRoot());
    std::optional<Run> lastRun() const;
    // Throws Failure when it cannot be written.
    void setRun(const Run& run);

    // Leaves out the books used longest ago until all take at most limit bytes (the one in use
    // stays). Never throws.
    static void trim(const QString& root, qint64 limit, const QString& inUse = {});
    // Forgets every book. Throws Failure when a file cannot be removed.
    static void clear(const QString& root = defaultRoot());
    // What the books take, in bytes.
    static qint64 size(const QString& root = defaultRoot());

private:
    static BookCache fromFolder(const QString& folder);
    // Opens the page's file and reads its head (into page's etag and lastModified); false when it
    // is not there or not one of this form for this address.
    bool openPage(QFile& file, QDataStream& in, const QString& address, const QString& readKey, Page& page) const;
    void makeFolders() const;
    QString pagePath(const QString& address, const QString& readKey) const;

    QString m_root;
    QString m_folder;
};
