#include "sources/listfile.h"

#include "platform/failure.h"
#include "platform/fileexists.h"
#include "platform/listitems.h"
#include "platform/messageboxes.h"
#include "sources/sitemaps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

namespace {

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// QFile says why an open failed only in words; the number comes from a second look at the path.
[[noreturn]] void throwOpenFailure(const QFile& file, const QString& path)
{
    const QFileInfo info(path);
    int number = Failure::PathAccess;
    if (!info.exists())
        number = Failure::FileNotFound;
    else if (!info.isDir() && !info.isReadable())
        number = Failure::PermissionDenied;
    throw Failure(number,
                  QStringLiteral("Cannot open the list file \"%1\": %2").arg(shownPath(path), file.errorString()));
}

// A size as people read it, rounded up to a tenth so that a size just over a limit never reads as the
// limit itself: "300 MB", "64.1 MB", "512 bytes".
QString sizeText(qint64 bytes)
{
    struct Unit
    {
        qint64 size;
        const char* name;
    };
    static constexpr Unit units[] = {{qint64(1) << 30, "GB"}, {qint64(1) << 20, "MB"}, {qint64(1) << 10, "KB"}};
    for (const Unit& unit : units) {
        if (bytes < unit.size)
            continue;
        const qint64 whole = bytes / unit.size;
        const qint64 tenths = ((bytes % unit.size) * 10 + unit.size - 1) / unit.size;
        const QString name = QLatin1String(unit.name);
        if (tenths == 10)
            return QString::number(whole + 1) + u' ' + name;
        if (tenths == 0)
            return QString::number(whole) + u' ' + name;
        return QString::number(whole) + u'.' + QString::number(tenths) + u' ' + name;
    }
    return bytes == 1 ? QStringLiteral("1 byte") : QString::number(bytes) + QStringLiteral(" bytes");
}

// size < 0: the file gave more bytes than the limit, without telling its size beforehand.
[[noreturn]] void throwTooLarge(const QString& fileName, qint64 size, qint64 limit)
{
    const QString stated = size < 0 ? QStringLiteral("larger than ") + sizeText(limit) : sizeText(size);
    throw Failure(Failure::Overflow, QStringLiteral("The list file \"%1\" is %2; list files of up to %3 are read.")
                                         .arg(shownPath(fileName), stated, sizeText(limit)));
}

} // namespace

void readListFile(QIODevice& device, const QString& fileName, const ListFileReader::LineHandler& onLine,
                  const ListFileOptions& options)
{
    Q_ASSERT(options.chunkSize > 0 && options.maxFileSize >= 0 && options.maxLineLength >= 0);
    // Refused before the first line, so that nothing of a file too large is listed. A device without
    // a size, or a file that grows while it is read, is caught by the count below instead.
    if (!device.isSequential() && device.size() > options.maxFileSize)
        throwTooLarge(fileName, device.size(), options.maxFileSize);

    ListFileReader reader(onLine, options.maxLineLength);
    QByteArray chunk(options.chunkSize, Qt::Uninitialized);
    qint64 total = 0;
    try {
        for (;;) {
            // Up to one byte past the limit: that byte tells a file that exceeds it from one that ends
            // right at it.
            const qint64 left = options.maxFileSize - total;
            const qint64 wanted = left < options.chunkSize ? left + 1 : options.chunkSize;
            const qint64 got = device.read(chunk.data(), wanted);
            if (got < 0) {
                throw Failure(Failure::PathAccess, QStringLiteral("Cannot read the list file \"%1\": %2")
                                                       .arg(shownPath(fileName), device.errorString()));
            }
            if (got == 0)
                break;
            total += got;
            if (total > options.maxFileSize)
                throwTooLarge(fileName, -1, options.maxFileSize);
            reader.addBytes(QByteArrayView(chunk.constData(), static_cast<qsizetype>(got)));
        }
        reader.finish();
    } catch (const ListFileReader::LineTooLong& tooLong) {
        const QString limit = QString::number(options.maxLineLength);
        throw Failure(Failure::Overflow,
                      QStringLiteral("Line %1 of the list file \"%2\" is longer than %3 characters; lines of up to "
                                     "%3 characters are read.")
                          .arg(QString::number(tooLong.lineNumber), shownPath(fileName), limit));
    }
}

void readListFile(const QString& path, const ListFileReader::LineHandler& onLine, const ListFileOptions& options)
{
    QFile file(path);
    // Unbuffered: the chunks are large, and QFile's own buffer would only copy them once more.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwOpenFailure(file, path);
    // The size is that of the file opened, not of whatever the path named a moment before.
    readListFile(file, path, onLine, options);
    file.close();
}

QString listFileAddress(const QString& line)
{
    // A byte-order mark stays at the front of the first line.
    QString address = line.startsWith(QChar(0xFEFF)) ? line.mid(1).trimmed() : line.trimmed();
    return address.startsWith(QLatin1Char('#')) ? QString() : address;
}

QStringList listFileAddresses(const QString& path)
{
    QStringList addresses;
    readListFile(path, [&addresses](const QString& line) {
        if (const QString address = listFileAddress(line); !address.isEmpty())
            addresses.append(address);
    });
    return addresses;
}

QStringList addressesInText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (UrlSources::isPublishedList(bytes))
        return UrlSources::readPublishedList(bytes).addresses;
    QStringList addresses;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")))) {
        const QString address = listFileAddress(line);
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

QStringList addressesDropped(const QList<QUrl>& links)
{
    QStringList addresses;
    for (const QUrl& link : links) {
        if (!link.isLocalFile()) {
            addresses.append(link.toString(QUrl::FullyEncoded));
        } else if (UrlSources::isPublishedListFile(link.toLocalFile())) {
            addresses.append(UrlSources::publishedPages(link.toLocalFile(), UrlSources::localFileBytes));
        } else {
            addresses.append(listFileAddresses(link.toLocalFile()));
        }
    }
    return addresses;
}

namespace Main {

void LoadListFile(ListItems& list, const QString& path, MessageBoxes& boxes, const ListFileOptions& options)
{
    if (!FileExists(path)) {
        boxes.show(QStringLiteral("File not found"));
        return;
    }
    if (UrlSources::isPublishedListFile(path)) {
        for (const QString& page : UrlSources::publishedPages(path, UrlSources::localFileBytes))
            list.add(page);
        return;
    }
    readListFile(
        path, [&list](const QString& line) { list.add(line); }, options);
}

} // namespace Main
