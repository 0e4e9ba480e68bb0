#include "output/epubbook.h"

#include "join/chapternames.h"
#include "join/composedpage.h"
#include "join/csstext.h"
#include "output/pagestyling.h"
#include "output/xhtmlchapter.h"
#include "output/xmltext.h"
#include "platform/failure.h"
#include "platform/termination.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <zip.h>

#include <list>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString xml(const QString& text)
{
    return XmlText::escaped(text, true);
}

const QString DocumentStart =
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
    "xmlns:epub=\"http://www.idpf.org/2007/ops\"%1><head><meta charset=\"utf-8\"/><title>%2</title>%3</head>"_s;

QString languageAttributes(const QString& language)
{
    return language.isEmpty() ? QString() : QStringLiteral(" lang=\"%1\" xml:lang=\"%1\"").arg(xml(language));
}

// A language tag as BCP 47 writes one, or an empty string.
QString wellFormedLanguage(const QString& language)
{
    static const QRegularExpression tag(u"^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"_s);
    return tag.match(language.trimmed()).hasMatch() ? language.trimmed() : QString();
}

QString fragmentOf(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// An entry of the navigation: a chapter, or a heading in it.
struct NavEntry
{
    QString title;
    QString href;
    std::list<NavEntry> children;
};

// The files of the package, each once.
class Package
{
public:
    struct File
    {
        QString path; // within the package's folder (EPUB/)
        QString mediaType;
        QByteArray bytes;
        QString properties = {};
    };

    void add(File file) { m_files.push_back(std::move(file)); }
    const std::list<File>& files() const { return m_files; }

    // The path of the resource of that data: address in the package (added once), or an empty
    // string when it is not one the package can hold.
    QString resource(const QString& dataAddress, const QString& folder)
    {
        const qsizetype comma = dataAddress.indexOf(u',');
        if (!dataAddress.startsWith(u"data:") || comma < 0)
            return {};
        const QString header = dataAddress.mid(5, comma - 5);
        const QByteArray payload = dataAddress.mid(comma + 1).toLatin1();
        QByteArray bytes = header.endsWith(u";base64", Qt::CaseInsensitive) ? QByteArray::fromBase64(payload)
                                                                            : QByteArray::fromPercentEncoding(payload);
        QString mediaType = header.section(u';', 0, 0).trimmed().toLower();
        if (folder == u"fonts") {
            mediaType = fontType(bytes);
        } else if (!readerShows(mediaType)) {
            QImage image;
            if (!image.loadFromData(bytes))
                return {};
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            image.save(&png, "PNG");
            bytes = png.data();
            mediaType = u"image/png"_s;
        }
        // A picture of SVG may hold what a book may not (scripts, links out, attributes its version
        // of SVG does not know), and pictures of its own, beside it in the folder.
        if (mediaType == u"image/svg+xml")
            bytes = XhtmlChapter::svgPicture(bytes, [this, &folder](const QString& inner) {
                return resource(inner, folder).section(u'/', -1);
            });
        if (mediaType.isEmpty() || bytes.isEmpty())
            return {};
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
        const QString path = folder + u'/' + QString::fromLatin1(hash) + u'.' + extensionOf(mediaType);
        if (!m_held.contains(path)) {
            m_held.insert(path);
            add({path, mediaType, bytes});
        }
        return path;
    }

private:
    static bool readerShows(const QString& mediaType)
    {
        return mediaType == u"image/png" || mediaType == u"image/jpeg" || mediaType == u"image/gif" ||
               mediaType == u"image/svg+xml";
    }
    // The media type of a font, from its first bytes; empty when it is none that EPUB knows.
    static QString fontType(const QByteArray& bytes)
    {
        if (bytes.startsWith("wOF2"))
            return u"font/woff2"_s;
        if (bytes.startsWith("wOFF"))
            return u"font/woff"_s;
        if (bytes.startsWith("OTTO"))
            return u"font/otf"_s;
        if (bytes.startsWith(QByteArray("\0\1\0\0", 4)) || bytes.startsWith("true"))
            return u"font/ttf"_s;
        return {};
    }
    static QString extensionOf(const QString& mediaType)
    {
        static const QHash<QString, QString> extensions = {
            {u"image/png"_s, u"png"_s},     {u"image/jpeg"_s, u"jpg"_s},   {u"image/gif"_s, u"gif"_s},
            {u"image/svg+xml"_s, u"svg"_s}, {u"font/woff2"_s, u"woff2"_s}, {u"font/woff"_s, u"woff"_s},
            {u"font/otf"_s, u"otf"_s},      {u"font/ttf"_s, u"ttf"_s},     {u"text/css"_s, u"css"_s}};
        return extensions.value(mediaType);
    }

    std::list<File> m_files; // in the order added
    QSet<QString> m_held;
};

// The text with each call of a CSS function that takes addresses as strings (image-set() and its
// kin) as "none": a book fetches nothing from elsewhere, and holds only the pictures of url().
QString withoutAddressStrings(const QString& css)
{
    static const QRegularExpression function(u"(?<![\\w-])(?:-webkit-)?(?:image-set|image|cross-fade|element)\\("_s,
                                             QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    for (QRegularExpressionMatch match = function.match(css); match.hasMatch(); match = function.match(css, copied)) {
        // The call ends at its parenthesis, strings and nested calls aside.
        qsizetype at = match.capturedEnd();
        QChar quote;
        for (int depth = 1; at < css.size() && depth > 0; ++at) {
            const QChar c = css.at(at);
            if (!quote.isNull()) {
                if (c == u'\\')
                    ++at;
                else if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
            }
        }
        out += QStringView(css).sliced(copied, match.capturedStart() - copied);
        out += u"none";
        copied = at;
    }
    return copied == 0 ? css : out + QStringView(css).sliced(copied);
}

// A page's sheet as a file of the package: its fonts and pictures files too, and nothing fetched
// from elsewhere; the elements that stand for its <html> and <body> are <div>s of those classes.
// A chapter is a document of its own, whose root the reader sizes: its sizes in rem are rem again.
QString packagedSheet(QString css, Package& package)
{
    static const QRegularExpression standIn(u"(?<![\\w.#:-])(quiltpage-(?:html|body))(?![\\w-])"_s);
    css.replace(standIn, u"div.\\1"_s);
    static const QRegularExpression pageRem(u"calc\\(([-+.\\deE]+) \\* var\\(--quiltpage-rem, 1rem\\)\\)"_s);
    css.replace(pageRem, u"\\1rem"_s);
    // A book leaves the direction of its text to its markup.
    css = CssText::withoutDirection(withoutAddressStrings(css));
    static const QRegularExpression url(u"url\\(\\s*(['\"]?)([^'\")]*)\\1\\s*\\)"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    // Whether a url() stands in a font face: where the last one began, and the last rule ended,
    // before it, found in one pass over the text.
    qsizetype scanned = 0;
    qsizetype fontFace = -1;
    qsizetype ruleEnd = -1;
    for (const QRegularExpressionMatch& match : url.globalMatch(css)) {
        for (; scanned < match.capturedStart(); ++scanned) {
            if (css.at(scanned) == u'}')
                ruleEnd = scanned;
            else if (css.at(scanned) == u'@' && QStringView(css).sliced(scanned).startsWith(u"@font-face"))
                fontFace = scanned;
        }
        out += QStringView(css).sliced(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const QString path = package.resource(match.captured(2), fontFace > ruleEnd ? u"fonts"_s : u"images"_s);
        out += path.isEmpty() ? u"none"_s : QStringLiteral("url(\"../%1\")").arg(path);
    }
    out += QStringView(css).sliced(copied);
    return out;
}

QString navList(const std::list<NavEntry>& entries)
{
    if (entries.empty())
        return {};
    QString list = u"<ol>"_s;
    for (const NavEntry& entry : entries)
        list += QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>")
                    .arg(xml(entry.href), xml(entry.title), navList(entry.children));
    return list + u"</ol>";
}

QString navPoints(const std::list<NavEntry>& entries, int& order, int depth, int& deepest)
{
    deepest = std::max(deepest, depth);
    QString points;
    for (const NavEntry& entry : entries) {
        const int at = ++order;
        points += QStringLiteral("<navPoint id=\"point-%1\" playOrder=\"%1\"><navLabel><text>%2</text></navLabel>"
                                 "<content src=\"%3\"/>")
                      .arg(at)
                      .arg(xml(entry.title), xml(entry.href)) +
                  navPoints(entry.children, order, depth + 1, deepest) + u"</navPoint>";
    }
    return points;
}

// The chapter's entry: its headings under it, each under the one before it of a higher level. A
// first heading that says what the chapter's name says is the chapter itself.
NavEntry chapterEntry(const QString& title, const QString& file, const QList<XhtmlChapter::Heading>& headings)
{
    NavEntry chapter{title, file, {}};
    std::vector<std::pair<int, NavEntry*>> open{{0, &chapter}};
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const XhtmlChapter::Heading& heading = headings.at(i);
        if (i == 0 && heading.text == title.simplified()) {
            open.front().first = heading.level;
            continue;
        }
        while (open.size() > 1 && open.back().first >= heading.level)
            open.pop_back();
        NavEntry* parent = open.back().second;
        parent->children.push_back({heading.text, file + u'#' + fragmentOf(heading.id), {}});
        open.push_back({heading.level, &parent->children.back()});
    }
    return chapter;
}

[[noreturn]] void failToZip(const char* what, zip_error_t* why)
{
    const QString reason = QString::fromUtf8(zip_error_strerror(why));
    zip_error_fini(why);
    throw Failure(Failure::PathAccess, QStringLiteral("Cannot make the EPUB: %1: %2").arg(QLatin1String(what), reason));
}

// The package as a zip: its media type first and as it is, so that it can be read at a fixed place,
// the container that names the package document, then the package's files in their folder. The zip
// is made in a temporary folder (the package's files are in memory already), then handed over.
void writeZip(const Package& package, const std::function<void(QByteArrayView)>& put)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(Failure::PathAccess,
                      QStringLiteral("Cannot make the EPUB: a temporary folder: %1").arg(folder.errorString()));
    const Termination::Undo removeAtEnd([&folder] { folder.remove(); });
    const QByteArray zipPath = QFile::encodeName(folder.filePath(u"book.epub"_s));
    zip_error_t error;
    zip_error_init(&error);
    int code = 0;
    zip_t* archive = zip_open(zipPath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_init_with_code(&error, code);
        failToZip("an archive", &error);
    }
    const auto archiveFailed = [&](const char* what) {
        const zip_error_t* why = zip_get_error(archive);
        zip_error_set(&error, zip_error_code_zip(why), zip_error_code_system(why));
        zip_discard(archive);
        failToZip(what, &error);
    };
    const auto add = [&](const QString& path, const QByteArray& bytes, bool stored) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, path.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            archiveFailed("an entry");
        }
        zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    static const QByteArray mediaType = "application/epub+zip";
    static const QByteArray container =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
    add(u"mimetype"_s, mediaType, true);
    add(u"META-INF/container.xml"_s, container, false);
    // Pictures and fonts are compressed already.
    for (const Package::File& file : package.files())
        add(u"EPUB/"_s + file.path, file.bytes,
            file.mediaType.startsWith(u"image/") || file.mediaType == u"font/woff2" || file.mediaType == u"font/woff");
    if (zip_close(archive) < 0)
        archiveFailed("the archive");
    QFile zipped(QFile::decodeName(zipPath));
    if (!zipped.open(QIODevice::ReadOnly))
        throw Failure(Failure::PathAccess, QStringLiteral("Cannot make the EPUB: %1").arg(zipped.errorString()));
    for (QByteArray piece; !(piece = zipped.read(1 << 16)).isEmpty();)
        put(piece);
    if (zipped.error() != QFile::NoError)
        throw Failure(Failure::PathAccess, QStringLiteral("Cannot make the EPUB: %1").arg(zipped.errorString()));
}

} // namespace

void EpubBook::write(const ComposedPage& page, const PageStyling& styling, const Options& options,
                     const std::function<void(QByteArrayView)>& put)
{
    const QList<PageRead>& pages = page.pages();
    const QStringList& parts = page.parts();
    const auto chapterFile = [](qsizetype i) { return QStringLiteral("chapter-%1.xhtml").arg(i + 1); };

    // Which chapter holds each name that a link's fragment may name (the first, should two). Each
    // part is parsed again when it is written: a parse tree takes many times its markup's memory,
    // so none is held longer than one part.
    QHash<QString, qsizetype> chapterOfName;
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (const QString& name : XhtmlChapter::namesIn(parts.at(i)))
            chapterOfName.insert(name, i);

    Package package;
    QHash<QString, QString> sheetFiles; // by its text
    std::list<NavEntry> navigation;
    QString manifest;
    QString spine = options.contents ? u"<itemref idref=\"nav\"/>"_s : QString();
    const QString firstTitle = page.title().trimmed().isEmpty() ? pages.value(0).name() : page.title().trimmed();
    QString language = wellFormedLanguage(pages.value(0).language);
    if (language.isEmpty())
        language = wellFormedLanguage(options.fallbackLanguage);
    if (language.isEmpty())
        language = u"en"_s;

    const QStringList names = ChapterNames::of(pages);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const XhtmlChapter::Links links{
            [&](const QString& name) -> QString {
                const auto holder = chapterOfName.constFind(name);
                if (holder == chapterOfName.constEnd())
                    return QString();
                return (*holder == i ? QString() : chapterFile(*holder)) + u'#' + fragmentOf(name);
            },
            [&](const QString& dataAddress) -> QString { return package.resource(dataAddress, u"images"_s); }};
        const XhtmlChapter chapter =
            XhtmlChapter::fromMarkup(styling.partStart(i) + parts.at(i) + styling.partEnd(i), links);
        QString sheetLinks;
        for (const QString& sheet : styling.sheetsOf(i)) {
            QString& file = sheetFiles[sheet];
            if (file.isEmpty()) {
                file = QStringLiteral("styles/%1.css").arg(sheetFiles.size());
                package.add({file, u"text/css"_s, packagedSheet(sheet, package).toUtf8()});
            }
            sheetLinks += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>").arg(file);
        }
        const QString& name = names.at(i);
        const QString file = chapterFile(i);
        const QString document =
            DocumentStart.arg(languageAttributes(wellFormedLanguage(pages.at(i).language)), xml(name), sheetLinks) +
            u"<body>" + chapter.body + u"</body></html>\n";
        QStringList properties;
        if (chapter.svg)
            properties.append(u"svg"_s);
        if (chapter.mathMl)
            properties.append(u"mathml"_s);
        package.add({file, u"application/xhtml+xml"_s, document.toUtf8(), properties.join(u' ')});
        spine += QStringLiteral("<itemref idref=\"chapter-%1\"/>").arg(i + 1);
        navigation.push_back(chapterEntry(name, file, chapter.headings));
        if (options.meanwhile)
            options.meanwhile();
    }

    package.add({u"nav.xhtml"_s, u"application/xhtml+xml"_s,
                 (DocumentStart.arg(languageAttributes(language), u"Contents"_s, QString()) +
                  u"<body><nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1>" + navList(navigation) +
                  u"</nav></body></html>\n")
                     .toUtf8(),
                 u"nav"_s});
    const QString identifier = options.identifier.isEmpty()
                                   ? QUuid::createUuid().toString(QUuid::WithoutBraces).prepend(u"urn:uuid:"_s)
                                   : options.identifier;
    int order = 0;
    int depth = 1;
    const QString points = navPoints(navigation, order, 1, depth);
    package.add({u"toc.ncx"_s, u"application/x-dtbncx+xml"_s,
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ncx "
                                "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"%1\">"
                                "<head><meta name=\"dtb:uid\" content=\"%2\"/><meta name=\"dtb:depth\" "
                                "content=\"%3\"/><meta name=\"dtb:totalPageCount\" content=\"0\"/><meta "
                                "name=\"dtb:maxPageNumber\" content=\"0\"/></head><docTitle><text>%4</text>"
                                "</docTitle><navMap>%5</navMap></ncx>\n")
                     .arg(xml(language), xml(identifier))
                     .arg(depth)
                     .arg(xml(firstTitle), points)
                     .toUtf8()});
    int item = 0;
    for (const Package::File& file : package.files()) {
        const QString& href = file.path;
        const QString id = href == u"nav.xhtml"           ? u"nav"_s
                           : href == u"toc.ncx"           ? u"ncx"_s
                           : href.startsWith(u"chapter-") ? href.section(u'.', 0, 0)
                                                          : QStringLiteral("item-%1").arg(++item);
        manifest +=
            QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4/>")
                .arg(id, xml(href), file.mediaType,
                     file.properties.isEmpty() ? QString() : QStringLiteral(" properties=\"%1\"").arg(file.properties));
    }
    const QDateTime modified =
        (options.modified.isValid() ? options.modified : QDateTime::currentDateTimeUtc()).toUTC();
    const QString creator = pages.value(0).author.trimmed();
    const QString opf =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                       "version=\"3.0\" unique-identifier=\"book-id\" xml:lang=\"%1\"><metadata "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"book-id\">%2</dc:identifier>"
                       "<dc:title>%3</dc:title><dc:language>%1</dc:language>%4<meta property=\"dcterms:modified\">%5"
                       "</meta></metadata><manifest>%6</manifest><spine toc=\"ncx\">%7</spine></package>\n")
            .arg(xml(language), xml(identifier), xml(firstTitle.isEmpty() ? u"Joined pages"_s : firstTitle),
                 creator.isEmpty() ? QString() : QStringLiteral("<dc:creator>%1</dc:creator>").arg(xml(creator)),
                 modified.toString(u"yyyy-MM-ddTHH:mm:ssZ"_s), manifest, spine);
    package.add({u"package.opf"_s, u"application/oebps-package+xml"_s, opf.toUtf8()});
    writeZip(package, put);
}
