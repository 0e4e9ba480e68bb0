#include "join/composedpage.h"
#include "output/epubbook.h"
#include "output/pagestyling.h"

#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// A picture of one pixel, as a page received it.
const QString Pixel =
    u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="_s;

// The entries of a zip in memory, in order, with whether each is stored as it is.
struct Package
{
    QStringList names;
    QMap<QString, QByteArray> files;
    QMap<QString, bool> stored;

    explicit Package(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        if (!archive) {
            zip_source_free(source);
            return;
        }
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
            const QString name = QString::fromUtf8(stat.name);
            QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(file, data.data(), stat.size);
            zip_fclose(file);
            names.append(name);
            files.insert(name, data);
            stored.insert(name, stat.comp_method == ZIP_CM_STORE);
        }
        zip_close(archive);
    }
};

// The attributes of each element of this name in an XML document, or none when it is not well-formed.
std::optional<QList<QXmlStreamAttributes>> elements(const QByteArray& xml, const QString& name)
{
    QList<QXmlStreamAttributes> found;
    QXmlStreamReader reader(xml);
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd())
        if (reader.isStartElement() && reader.name() == name)
            found.append(reader.attributes());
    if (reader.hasError())
        return std::nullopt;
    return found;
}

QString text(const QByteArray& xml, const QString& element)
{
    const QRegularExpression pattern(u"<%1[^>]*>([^<]*)</%1>"_s.arg(QRegularExpression::escape(element)));
    return pattern.match(QString::fromUtf8(xml)).captured(1);
}

} // namespace

// The joined pages as an EPUB package, read back as a checker reads it.
class EpubBookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPackageThatACheckerTakes();
};

void EpubBookTest::aPackageThatACheckerTakes()
{
    ComposedPage page;
    page.append({u"<h1>Eins &amp; zwei</h1><p>Text<br>mehr <img src=\"%1\" alt=\"Punkt\"></p>"_s.arg(Pixel),
                 u"Erste Seite"_s, {u"http://a/1"_s}, {}});
    page.append({u"<h2 id=\"x\">Zwei</h2><svg viewBox=\"0 0 1 1\"><circle r=\"1\"/></svg><img src=\"%1\">"_s.arg(Pixel),
                 u"Zweite Seite"_s, {u"http://a/2"_s}, {}});
    QByteArray bytes;
    const EpubBook::Options options{.contents = true,
                                    .identifier = u"urn:uuid:0b9e2a52-7c1d-4d9a-8e2f-0c1a2b3c4d5e"_s,
                                    .modified = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    PageStyling styling;
    for (const PageRead& read : page.pages())
        styling.add(read);
    EpubBook::write(page, styling, options, [&bytes](QByteArrayView data) { bytes += data; });
    const Package package(bytes);

    // The media type first, stored as it is; the container names the package document.
    QVERIFY(!package.names.isEmpty());
    QCOMPARE(package.names.first(), u"mimetype"_s);
    QVERIFY(package.stored.value(u"mimetype"_s));
    QCOMPARE(package.files.value(u"mimetype"_s), QByteArray("application/epub+zip"));
    const auto rootfiles = elements(package.files.value(u"META-INF/container.xml"_s), u"rootfile"_s);
    QVERIFY(rootfiles && rootfiles->size() == 1);
    const QString opfPath = rootfiles->first().value(u"full-path"_s).toString();
    const QByteArray opf = package.files.value(opfPath);
    QVERIFY(!opf.isEmpty());

    // Its metadata: the identifier it names as unique, the first page's title, a language, the date.
    QCOMPARE(text(opf, u"dc:identifier"_s), options.identifier);
    QCOMPARE(text(opf, u"dc:title"_s), u"Erste Seite"_s);
    QVERIFY(!text(opf, u"dc:language"_s).isEmpty());
    QVERIFY(opf.contains("<meta property=\"dcterms:modified\">2026-03-04T05:06:07Z</meta>"));

    // Every file of the package in the manifest and every item there a file, each XHTML well-formed;
    // one navigation document; the spine of items the manifest holds.
    const QString folder = opfPath.left(opfPath.lastIndexOf(u'/') + 1);
    const auto items = elements(opf, u"item"_s);
    QVERIFY(items);
    QSet<QString> listed;
    QSet<QString> ids;
    int navigations = 0;
    for (const QXmlStreamAttributes& item : *items) {
        const QString file = folder + item.value(u"href"_s).toString();
        QVERIFY2(package.files.contains(file), qPrintable(file));
        listed.insert(file);
        ids.insert(item.value(u"id"_s).toString());
        navigations += item.value(u"properties"_s).toString().split(u' ').contains(u"nav"_s);
        if (item.value(u"media-type"_s) == u"application/xhtml+xml"_s)
            QVERIFY2(elements(package.files.value(file), u"html"_s), qPrintable(file));
        if (package.files.value(file).contains("<svg"))
            QVERIFY(item.value(u"properties"_s).toString().split(u' ').contains(u"svg"_s));
    }
    QCOMPARE(navigations, 1);
    for (const QString& name : package.names)
        QVERIFY2(listed.contains(name) || name == opfPath || name == u"mimetype"_s || name.startsWith(u"META-INF/"_s),
                 qPrintable(name));
    const auto spine = elements(opf, u"itemref"_s);
    QVERIFY(spine && spine->size() == 3); // the contents, then each page
    for (const QXmlStreamAttributes& itemref : *spine)
        QVERIFY(ids.contains(itemref.value(u"idref"_s).toString()));

    // The picture both pages show is one file of the package; in the chapters it is that file.
    const QStringList pictures = package.names.filter(QRegularExpression(u"\\.png$"_s));
    QCOMPARE(pictures.size(), 1);
    const QByteArray pngSignature("\x89PNG", 4);
    QVERIFY(package.files.value(pictures.first()).startsWith(pngSignature));
    const QStringList chapters = package.names.filter(QRegularExpression(u"chapter-\\d+\\.xhtml$"_s));
    QCOMPARE(chapters.size(), 2);
    for (const QString& chapter : chapters)
        QVERIFY(!package.files.value(chapter).contains("data:"));
}

QTEST_GUILESS_MAIN(EpubBookTest)
#include "tst_epubbook.moc"
