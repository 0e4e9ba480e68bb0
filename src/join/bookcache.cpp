/*
 * Keeps each joined page's read and the book's last run on disk, in a folder named from a hash of
 * the output file's absolute path. A page file is a QDataStream record written whole through
 * QSaveFile. It holds a head (magic, form, address, ETag, Last-Modified), which openPage() reads
 * and checks, then the PageRead and kept pictures, which page() reads after the head. The run is a
 * JSON file, and its modification time stands for when the book was last used: lastUnfinished()
 * tries the newest first, and trim() removes the oldest first. Each stream operator pair below
 * must read its fields in exactly the order it writes them.
 */
#include "join/bookcache.h"

#include "platform/failure.h"
#include "platform/privatefolder.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A page file begins with these; one of another form is read as none.
constexpr quint32 pageMagic = 0x51504331; // "QPC1"
// openPage() rejects a file whose form differs from this number, so a change to what the stream
// operators write needs a new number here, or older files would be read field by field into the
// wrong places.
constexpr quint32 pageForm = 2;

// Hex SHA-1 of the UTF-8 text: 40 lowercase hex characters, usable as a file name whatever
// characters the text holds.
QString hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Enums travel as qint32, so their width in the file does not depend on each enum's underlying
// type; getEnum casts the number back as it is.
template <typename E> void putEnum(QDataStream& out, E value)
{
    out << static_cast<qint32>(value);
}
template <typename E> void getEnum(QDataStream& in, E& value)
{
    qint32 number = 0;
    in >> number;
    value = static_cast<E>(number);
}

// QSaveFile writes to a temporary file and replaces path only on commit(), so a failed open, a
// short write or a failed commit leaves any old file as it was and throws with the file's error
// text.
void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(Failure::PathAccess, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
}

// The modification time of this file is what trim() and lastUnfinished() order books by.
QString runPath(const QString& folder)
{
    return folder + QStringLiteral("/run.json");
}

} // namespace

// Written as the cache's page files hold them: by ADL from Qt's containers, so in the types' namespace.
QDataStream& operator<<(QDataStream& out, const Reference& r)
{
    putEnum(out, r.kind);
    out << r.at << r.length << r.value;
    putEnum(out, r.written);
    return out << r.linkTarget << r.fragment;
}
// Reads in the order operator<< writes; a change to either side must be made to both, and to
// pageForm.
QDataStream& operator>>(QDataStream& in, Reference& r)
{
    getEnum(in, r.kind);
    in >> r.at >> r.length >> r.value;
    getEnum(in, r.written);
    return in >> r.linkTarget >> r.fragment;
}

QDataStream& operator<<(QDataStream& out, const PageBlock& b)
{
    return out << b.at << b.length << b.run << b.place << b.fromStart << b.fromEnd << b.markupHash << b.textHash
               << b.textLength << b.linkTexts << b.words << b.listsContent << b.menu;
}
QDataStream& operator>>(QDataStream& in, PageBlock& b)
{
    return in >> b.at >> b.length >> b.run >> b.place >> b.fromStart >> b.fromEnd >> b.markupHash >> b.textHash >>
           b.textLength >> b.linkTexts >> b.words >> b.listsContent >> b.menu;
}

QDataStream& operator<<(QDataStream& out, const PageStyles::Sheet& s)
{
    return out << s.scoped << s.global;
}
QDataStream& operator>>(QDataStream& in, PageStyles::Sheet& s)
{
    return in >> s.scoped >> s.global;
}

QDataStream& operator<<(QDataStream& out, const PageRead& p)
{
    out << p.markup << p.title << p.addresses << p.names << p.references << p.heading;
    // A flag goes before the styles, so the reader knows whether the four style fields follow at
    // all.
    out << p.styles.has_value();
    if (p.styles)
        out << p.styles->sheets << p.styles->frame << p.styles->rootAttributes << p.styles->bodyAttributes;
    putEnum(out, p.mainContent);
    return out << p.language << p.author << p.asksForPassword << p.blocks << p.textLength << p.contentWords
               << p.readerLeftOutWords;
}
QDataStream& operator>>(QDataStream& in, PageRead& p)
{
    in >> p.markup >> p.title >> p.addresses >> p.names >> p.references >> p.heading;
    bool styled = false;
    in >> styled;
    // p.styles is assigned only when the flag is set; otherwise it keeps whatever p held, which is
    // empty for the fresh Page that page() reads into.
    if (styled) {
        PageStyles styles;
        in >> styles.sheets >> styles.frame >> styles.rootAttributes >> styles.bodyAttributes;
        p.styles = std::move(styles);
    }
    getEnum(in, p.mainContent);
    return in >> p.language >> p.author >> p.asksForPassword >> p.blocks >> p.textLength >> p.contentWords >>
           p.readerLeftOutWords;
}


// The folder is the first 20 hex characters of the hash of the output's absolute path, so
// "book.pdf" and "./book.pdf" in the same directory share one cache.
BookCache::BookCache(const QString& output, const QString& root)
    : m_root(root), m_folder(root + u'/' + hashOf(QFileInfo(output).absoluteFilePath()).left(20))
{
}

// root becomes the folder's parent directory, and the folder computed from the empty output is
// replaced at once by the one given.
BookCache BookCache::fromFolder(const QString& folder)
{
    BookCache book(QString(), QFileInfo(folder).path());
    book.m_folder = folder;
    return book;
}

QString BookCache::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quiltpage");
}

QString BookCache::pagePath(const QString& address, const QString& readKey) const
{
    // Address and readKey are joined by a newline before hashing, so the same address read with
    // other options lands in another file.
    return m_folder + QStringLiteral("/pages/") + hashOf(address + u'\n' + readKey) + QStringLiteral(".page");
}

bool BookCache::has(const QString& address, const QString& readKey) const
{
    // Only checks that the file exists; its head is not read, so page() may still give nullopt for
    // it.
    return QFileInfo::exists(pagePath(address, readKey));
}

bool BookCache::openPage(QFile& file, QDataStream& in, const QString& address, const QString& readKey,
                         Page& page) const
{
    file.setFileName(pagePath(address, readKey));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    in.setDevice(&file);
    // Must match the version keep() writes with, or Qt's own types would be decoded in another
    // layout.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 form = 0;
    QString kept;
    in >> magic >> form >> kept >> page.etag >> page.lastModified;
    // The stored address must equal the one asked for; the status check turns a file shorter than
    // its head into false. On false, page's etag and lastModified may already be partly filled,
    // and callers drop page.
    return magic == pageMagic && form == pageForm && kept == address && in.status() == QDataStream::Ok;
}

std::optional<BookCache::Page> BookCache::page(const QString& address, const QString& readKey) const
{
    // The file and stream live in this scope so openPage() can leave the stream just past the
    // head, and the body is read on from there.
    QFile file;
    QDataStream in;
    Page page;
    if (!openPage(file, in, address, readKey, page))
        return std::nullopt;
    in >> page.read >> page.keptPictures;
    // A truncated or damaged body gives nullopt rather than a page with some fields missing.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return page;
}

std::optional<LoadingView::KnownPage> BookCache::knownPage(const QString& address, const QString& readKey) const
{
    QFile file;
    QDataStream in;
    Page page;
    if (!openPage(file, in, address, readKey, page))
        return std::nullopt;
    // Only the head is read, so checking whether the server's copy changed decodes none of the
    // stored markup.
    return LoadingView::KnownPage{address, page.etag, page.lastModified};
}

void BookCache::keep(const QString& address, const QString& readKey, const Page& page)
{
    // The book's folder is made before its pages folder, which lies inside it.
    makeFolders();
    makePrivateFolder(m_folder + QStringLiteral("/pages"));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // What the server said to know the page by comes first: an update reads no more of the page.
    out << pageMagic << pageForm << address << page.etag << page.lastModified << page.read << page.keptPictures;
    write(pagePath(address, readKey), bytes);
}

std::optional<BookCache::Run> BookCache::lastRun() const
{
    QFile file(runPath(m_folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A missing file, bad JSON or an empty object gives nullopt; a missing key reads as an empty
    // list, false or an empty string.
    const QJsonObject run = QJsonDocument::fromJson(file.readAll()).object();
    if (run.isEmpty())
        return std::nullopt;
    QStringList addresses;
    for (const QJsonValue& address : run[QStringLiteral("addresses")].toArray())
        addresses.append(address.toString());
    return Run{addresses, run[QStringLiteral("options")].toObject(), run[QStringLiteral("finished")].toBool(),
               run[QStringLiteral("output")].toString(), run[QStringLiteral("offered")].toBool()};
}

void BookCache::makeFolders() const
{
    // Root first, since the book's folder lies inside it.
    makePrivateFolder(m_root);
    makePrivateFolder(m_folder);
}

void BookCache::setRun(const Run& run)
{
    makeFolders();
    const QJsonObject json{{QStringLiteral("addresses"), QJsonArray::fromStringList(run.addresses)},
                           {QStringLiteral("options"), run.options},
                           {QStringLiteral("finished"), run.finished},
                           {QStringLiteral("output"), run.output},
                           {QStringLiteral("offered"), run.offered}};
    write(runPath(m_folder), QJsonDocument(json).toJson());
}

std::optional<BookCache::Run> BookCache::lastUnfinished(const QString& root)
{
    QFileInfoList runs;
    for (const QFileInfo& book : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        runs.append(QFileInfo(runPath(book.filePath())));
    // Newest run file first, so the first match below is the most recently written one.
    std::sort(runs.begin(), runs.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    for (const QFileInfo& run : std::as_const(runs)) {
        // fromFolder() is used because only the folder is known here, not the output path the
        // constructor would hash.
        const std::optional<Run> last = BookCache::fromFolder(run.path()).lastRun();
        if (last && !last->finished && !last->offered)
            return last;
    }
    return std::nullopt;
}

qint64 BookCache::size(const QString& root)
{
    qint64 bytes = 0;
    // Sums the size of every file under root, in all subfolders; a root that holds no files gives
    // 0.
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

void BookCache::trim(const QString& root, qint64 limit, const QString& inUse)
{
    // A book was last used when its run was last written.
    QFileInfoList books = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    const auto usedAt = [](const QFileInfo& book) { return QFileInfo(runPath(book.filePath())).lastModified(); };
    std::sort(books.begin(), books.end(), [&](const QFileInfo& a, const QFileInfo& b) { return usedAt(a) < usedAt(b); });
    qint64 total = size(root);
    for (const QFileInfo& book : std::as_const(books)) {
        if (total <= limit)
            return;
        // Compared by absolute path, so the book in use is kept even when it is the oldest.
        if (book.absoluteFilePath() == QFileInfo(inUse).absoluteFilePath())
            continue;
        const qint64 bytes = size(book.filePath());
        if (QDir(book.filePath()).removeRecursively())
            total -= bytes;
    }
}

void BookCache::clear(const QString& root)
{
    // A root that does not exist is nothing to clear and does not throw.
    if (QFileInfo::exists(root) && !QDir(root).removeRecursively())
        throw Failure(Failure::PathAccess, QStringLiteral("The cache %1 cannot be cleared").arg(root));
}
