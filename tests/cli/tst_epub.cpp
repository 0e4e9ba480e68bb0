/*
 * Joins three chapter pages from the test server into an EPUB file through the in-process join
 * command, then opens the file with libzip and checks its entries; a second case joins two pages
 * that share one stylesheet. initTestCase serves every page, picture and sheet, and book() turns
 * the chapter paths into join arguments that the tests reuse under their own output names. One
 * browser is started once and passed to every join. The first case also runs an external EPUB
 * checker on the book and requires a clean report.
 */
#include "cli/joininprocess.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Draws a 40 by 30 picture in one colour and encodes it in the given format. An empty array means
// the format could not be written, which initTestCase uses to detect missing WebP support.
QByteArray picture(const QColor& color, const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

// The entries of a zip file, by name, in order.
QList<std::pair<QString, QByteArray>> entries(const QString& path)
{
    QList<std::pair<QString, QByteArray>> found;
    int error = 0;
    // An archive that cannot be opened gives an empty list, so later lookups by name fall through
    // to entry()'s marker.
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return found;
    for (zip_int64_t i = 0, count = zip_get_num_entries(archive, 0); i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // Each buffer is sized from the uncompressed size in the entry's stats, and zip_fread then
        // fills it.
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // Archive order is kept, so index 0 is the first stored entry, which the first test
        // requires to be mimetype.
        found.append({QString::fromUtf8(stat.name), bytes});
    }
    zip_close(archive);
    return found;
}

// Returns the first entry with exactly this name. A missing name gives the text (no entry) instead
// of an empty array, so a failed check shows that the entry was absent.
QByteArray entry(const QList<std::pair<QString, QByteArray>>& all, const QString& name)
{
    for (const auto& [entryName, bytes] : all)
        if (entryName == name)
            return bytes;
    return "(no entry)";
}

// The title, lang attribute and author meta wrapped around each body are what package.opf is later
// checked against. The first page gives The First Chapter, en-GB and A. Writer.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html lang=\"en-GB\"><head><title>" + title +
           "</title><meta name=\"author\" "
           "content=\"A. Writer\"></head><body>" +
           body + "</body></html>";
}

} // namespace

// The joined pages as an EPUB book, checked as a reader's program would take it.
class EpubTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void makesABookTheCheckerAccepts();
    void linksEachSitesSheetsOnce();
    void aBookThatCannotBeWrittenKeepsTheOldFile();

private:
    JoinCommand::Arguments book(const QString& output) const;

    // Serves every page and picture. requestCount on it shows how often the join fetched a path.
    TestHttpServer m_server;
    // One browser for all joins, made in initTestCase before any test runs.
    std::shared_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
    // The PNG bytes as served, kept to compare with the picture stored in the book.
    QByteArray m_png;
};

void EpubTest::initTestCase()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
    m_png = picture(Qt::darkCyan, "PNG");
    const QByteArray webp = picture(Qt::darkRed, "WEBP");
    // Fails the run at the start if Qt cannot write WebP, since chapter two needs a WebP to
    // convert.
    QVERIFY2(!webp.isEmpty(), "Qt's WebP image format is not installed");
    m_server.setPage(u"/book/figure.png"_s, m_png, "image/png");
    m_server.setPage(u"/book/photo.webp"_s, webp, "image/webp");
    // Chapter one links to an anchor in chapter two and to an outside site, and shows the PNG. A
    // script builds a list, so the book must keep the built list and drop the script.
    m_server.setPage(u"/book/one.html"_s,
                     page("The First Chapter", "<h1>Chapter one</h1><p>Read <a href=\"two.html#more\">more</a> or "
                                               "<a href=\"https://elsewhere.example/reference\">elsewhere</a>.</p>"
                                               "<img src=\"figure.png\" alt=\"figure\"><ul id=\"made\"></ul>"
                                               "<script>for (const t of ['alpha', 'beta']) document.getElementById("
                                               "'made').insertAdjacentHTML('beforeend', '<li>' + t + '</li>')"
                                               "</script>"));
    // Chapter two holds the WebP, an inline event handler and a picture the server does not have.
    // The book must keep that picture's alt text but not its address.
    m_server.setPage(u"/book/two.html"_s,
                     page("Two", "<h1>Chapter two</h1><h2 id=\"more\">More</h2><p><img src=\"photo.webp\" "
                                 "alt=\"photo\"> <button onclick=\"alert(1)\">Press</button> back to <a "
                                 "href=\"one.html\">one</a>.</p><img src=\"absent.png\" alt=\"an absent map\">"));
    // Markup as real pages have it, which a book's XHTML allows no more.
    m_server.setPage(
        u"/book/three.html"_s,
        page("Three",
             "<h1>Chapter three</h1><h2>Answers</h2><h3>Details</h3><p>The end.</p><span><div>By a writer</div></span>"
             "<ul><div class=\"row\"><li><a href=\"one.html\">One</a></li></div></ul><dl><dd>First</dd></dl>"
             "<time datetime=\"PDT08:05\">Today</time><ul role=\"navigation\"><li tabindex=\"x\">Item</li></ul>"
             "<form><input type=\"email\" placeholder=\"Your e-mail\"><button>Subscribe</button></form>"
             "<hgroup><a id=\"t\"></a><h4>Sub</h4><p>Note</p></hgroup><p style=\"*zoom: 1; margin:; direction: "
             "rtl\">Styled</p><svg viewBox=\"0 0 10 10\" alt=\"Icon\"><path d=\"M0 0L9 9\"><path d=\"M9 0L0 9\">"
             "</svg><svg><rect fill=\"red\"/><symbol id=\"more\"></symbol></svg>"));
    // The sheet sets a root font size, a body colour and a rem margin. linksEachSitesSheetsOnce
    // checks that the body rule is aimed at a new target and that the rem size is kept.
    m_server.setPage(u"/styled/site.css"_s, "html { font-size: 20px } body { color: rgb(1, 2, 3) } p { margin: 2rem }",
                     "text/css");
    // Two pages that link the same sheet, so a book of both should store it once.
    for (const QString& name : {u"a"_s, u"b"_s})
        m_server.setPage(u"/styled/"_s + name + u".html"_s,
                         "<!DOCTYPE html><html><head><title>" + name.toUtf8() +
                             "</title><link rel=\"stylesheet\" "
                             "href=\"site.css\"></head><body class=\"page\"><p>Styled.</p></body></html>");
}

// Builds arguments for the three chapters in order, each as an address on the test server, with
// the output in the temporary folder.
JoinCommand::Arguments EpubTest::book(const QString& output) const
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(output);
    for (const QString& path : {u"/book/one.html"_s, u"/book/two.html"_s, u"/book/three.html"_s})
        arguments.sources.append({JoinCommand::Source::Address, m_server.url(path)});
    return arguments;
}

void EpubTest::makesABookTheCheckerAccepts()
{
    const JoinCommand::Arguments arguments = book(u"book.epub"_s);
    // Joins in this process with the shared browser. The printed and listed outputs are not used
    // here.
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    QCOMPARE(status, int(JoinCommand::Success));
    QCOMPARE(m_server.requestCount(u"/book/figure.png"_s), 1); // nothing fetched again

    QProcess checker;
    checker.start(u"java"_s, {u"-jar"_s, u"/usr/share/java/epubcheck.jar"_s, arguments.output});
    // Waits up to two minutes for the checker. A timeout fails here instead of reading partial
    // output.
    QVERIFY(checker.waitForFinished(120000));
    const QString checked = QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError());
    // Both output streams are joined, so a failure message shows everything the checker said.
    QVERIFY2(checker.exitCode() == 0 && checked.contains(u"No errors or warnings detected."_s), qPrintable(checked));

    const auto all = entries(arguments.output);
    // EPUB requires mimetype to be the first entry, so its position is checked, not just its
    // presence.
    QCOMPARE(all.value(0).first, u"mimetype"_s);
    const QString opf = QString::fromUtf8(entry(all, u"EPUB/package.opf"_s));
    // The title comes from the first page only, the language from its lang attribute and the
    // creator from its author meta.
    QVERIFY2(opf.contains(u"<dc:title>The First Chapter</dc:title><dc:language>en-GB</dc:language>"
                          "<dc:creator>A. Writer</dc:creator>"_s),
             qPrintable(opf));
    // Chapters are named chapter-1 to chapter-3 in the order the sources were given.
    QVERIFY2(opf.contains(u"<itemref idref=\"chapter-1\"/><itemref idref=\"chapter-2\"/>"
                          "<itemref idref=\"chapter-3\"/></spine>"_s),
             qPrintable(opf));
    // The reader's contents: each chapter under its name, its headings under it.
    const QString nav =
        QString::fromUtf8(entry(all, u"EPUB/nav.xhtml"_s)).remove(QRegularExpression(u"<a href=\"[^\"]*\">"_s));
    // With every opening anchor tag stripped, only the nesting is compared. For example, chapter
    // three's h3 Details sits inside its h2 Answers, which sits inside its h1.
    QVERIFY2(
        nav.contains(u"<ol><li>The First Chapter</a><ol><li>Chapter one</a></li></ol></li><li>Two</a><ol><li>"
                     "Chapter two</a><ol><li>More</a></li></ol></li></ol></li><li>Three</a><ol><li>Chapter three</a>"
                     "<ol><li>Answers</a><ol><li>Details</a></li></ol></li></ol></li></ol></li></ol>"_s),
        qPrintable(nav));

    const QString one = QString::fromUtf8(entry(all, u"EPUB/chapter-1.xhtml"_s));
    const QString two = QString::fromUtf8(entry(all, u"EPUB/chapter-2.xhtml"_s));
    // The relative link to two.html#more is rewritten to the chapter file with its fragment kept,
    // while the outside link stays as written.
    QVERIFY2(one.contains(u"<a href=\"chapter-2.xhtml#more\">more</a>"_s), qPrintable(one));
    QVERIFY2(one.contains(u"<a href=\"https://elsewhere.example/reference\">elsewhere</a>"_s), qPrintable(one));
    // The list items exist only after the script ran at load, so the chapter was taken from the
    // rendered page.
    QVERIFY2(one.contains(u"<li>alpha</li><li>beta</li>"_s), qPrintable(one));
    QVERIFY2(two.contains(u"back to <a href=\"chapter-1.xhtml#"_s), qPrintable(two));
    // The missing picture loses its address but keeps its alt text.
    QVERIFY2(two.contains(u"an absent map"_s) && !two.contains(u"absent.png"_s), qPrintable(two));
    // No chapter may keep a script element or any on-event attribute, such as chapter two's
    // onclick.
    for (const QString& chapter : {one, two, QString::fromUtf8(entry(all, u"EPUB/chapter-3.xhtml"_s))})
        QVERIFY2(!chapter.contains(u"<script"_s) && !chapter.contains(QRegularExpression(u"\\son[a-z]+="_s)),
                 qPrintable(chapter));

    // The pictures as files of the book: the PNG as the page received it, the WebP made a PNG.
    const QString png = QRegularExpression(u"<img src=\"([^\"]+)\" alt=\"figure\""_s).match(one).captured(1);
    // The stored picture is found through the src the chapter now uses, relative to the EPUB
    // folder, and must equal the served PNG byte for byte.
    QCOMPARE(entry(all, u"EPUB/"_s + png), m_png);
    const QString converted = QRegularExpression(u"<img src=\"([^\"]+)\" alt=\"photo\""_s).match(two).captured(1);
    // The WebP is stored under a .png name and must decode as PNG at the original 40 by 30.
    QVERIFY2(converted.endsWith(u".png"_s), qPrintable(two));
    QCOMPARE(QImage::fromData(entry(all, u"EPUB/"_s + converted), "PNG").size(), QSize(40, 30));
}

void EpubTest::linksEachSitesSheetsOnce()
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"styled.epub"_s);
    for (const QString& path : {u"/styled/a.html"_s, u"/styled/b.html"_s})
        arguments.sources.append({JoinCommand::Source::Address, m_server.url(path)});
    // pageStyles asks for the pages' own stylesheets to go into the book.
    arguments.pageStyles = true;
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    const auto all = entries(arguments.output);
    QStringList sheets;
    for (const auto& [name, bytes] : all)
        if (name.endsWith(u".css"_s))
            sheets.append(QString::fromUtf8(bytes));
    // Both pages link the same site.css, so exactly one stored sheet is expected, not one per
    // page.
    QCOMPARE(sheets.size(), 1);
    // The body's rules aim at what stands for it; sizes in rem follow the reader's root again.
    QVERIFY2(sheets.first().contains(u"div.quiltpage-body { color: rgb(1, 2, 3)"_s), qPrintable(sheets.first()));
    QVERIFY2(sheets.first().contains(u"margin: 2rem"_s), qPrintable(sheets.first()));
    // Each chapter links that one sheet as styles/1.css. Each gets quiltpage-body as a class, the
    // new target of the body rules, followed by the page's own class.
    for (const QString& chapter : {u"EPUB/chapter-1.xhtml"_s, u"EPUB/chapter-2.xhtml"_s}) {
        const QString text = QString::fromUtf8(entry(all, chapter));
        QVERIFY2(text.contains(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"styles/1.css\"/>"_s),
                 qPrintable(text));
        QVERIFY2(text.contains(u"class=\"quiltpage-body page\""_s), qPrintable(text));
    }
}

void EpubTest::aBookThatCannotBeWrittenKeepsTheOldFile()
{
    const JoinCommand::Arguments arguments = book(u"kept.epub"_s);
    // Runs the shared check for an output that cannot be written, using the three-chapter book
    // under its own file name so book.epub is not touched.
    checkAFileThatCannotBeWrittenKeepsTheOldOne(arguments, m_browser);
}

QTEST_GUILESS_MAIN(EpubTest)
#include "tst_epub.moc"
