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

using namespace Qt::StringLiterals;

namespace {

// What a tool of poppler-utils says of a PDF.
QString poppler(const QString& tool, QStringList arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

// The joined pages as one PDF, read back with poppler-utils.
class PdfTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void printsEachPageOnSheetsOfItsOwn();
    void leavesTheNumbersOffWhenAsked();
    void printsWidePagesAtTheirTextsSize();
    void aPdfThatCannotBeWrittenKeepsTheOldFile();

private:
    JoinCommand::Arguments book(const QString& output) const;

    TestHttpServer m_server;
    std::shared_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
};

void PdfTest::initTestCase()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_server.setPage(u"/book/figure.png"_s, png, "image/png");
    m_server.setPage(u"/book/one.html"_s,
                     page("The First Chapter", "<h1>Chapter one</h1><p>Read <a href=\"two.html#more\">more</a> or "
                                               "<a href=\"https://elsewhere.example/reference\">elsewhere</a>.</p>"
                                               "<img src=\"figure.png\" alt=\"figure\">"));
    m_server.setPage(u"/book/two.html"_s,
                     page("Two", "<h1>Chapter two</h1><h2 id=\"more\">More</h2><p>Back to <a href=\"one.html\">one"
                                 "</a>.</p><script>document.body.append('ran')</script>"));
    // A list item that begins with a link holding an empty block (a logo drawn by its site's sheet),
    // which the browser alone never finishes printing.
    m_server.setPage(u"/book/three.html"_s, page("Three", "<h1>Chapter three</h1><h2>Answers</h2><details><summary>"
                                                          "Show the answer</summary><p>The hidden answer.</p>"
                                                          "</details><p>The end.</p><ul><li><a href=\"one.html\">"
                                                          "<div class=\"logo\"> </div></a>Back</li></ul>"));
}

JoinCommand::Arguments PdfTest::book(const QString& output) const
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(output);
    for (const QString& path : {u"/book/one.html"_s, u"/book/two.html"_s, u"/book/three.html"_s})
        arguments.sources.append({JoinCommand::Source::Address, m_server.url(path)});
    arguments.linkPages = true;
    arguments.paper = Paper::A4;
    return arguments;
}

void PdfTest::printsEachPageOnSheetsOfItsOwn()
{
    const JoinCommand::Arguments arguments = book(u"book.PDF"_s);
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    QCOMPARE(status, int(JoinCommand::Success));
    QVERIFY(readFile(arguments.output).startsWith("%PDF-"));
    QCOMPARE(m_server.requestCount(u"/book/figure.png"_s), 1); // printing fetched nothing again

    const QString info = poppler(u"pdfinfo"_s, {arguments.output});
    QVERIFY2(info.contains(QRegularExpression(u"Title: +The First Chapter\\n"_s)), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(u"Tagged: +yes\\n"_s)), qPrintable(info));
    QVERIFY2(info.contains(u"(A4)"_s), qPrintable(info));
    // One document for screen readers, each page a part of it.
    const QString tags = poppler(u"pdfinfo"_s, {u"-struct"_s, arguments.output});
    QVERIFY2(tags.startsWith(u"Document\n"_s) && tags.count(u"\n  Part\n"_s) == 3, qPrintable(tags));
    const int sheets = QRegularExpression(u"Pages: +(\\d+)"_s).match(info).captured(1).toInt();
    QVERIFY2(sheets >= 3, qPrintable(info));
    // Each page's first heading at the top of a sheet of its own. The page's script ran once, when
    // the page was loaded: not again in the print.
    QStringList tops;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const QString text = poppler(u"pdftotext"_s, {u"-f"_s, QString::number(sheet), u"-l"_s, QString::number(sheet),
                                                      arguments.output, u"-"_s});
        tops.append(text.trimmed().section(u'\n', 0, 0));
    }
    QCOMPARE(tops, QStringList({u"Chapter one"_s, u"Chapter two"_s, u"Chapter three"_s}));
    // Numbered at the foot, across the pages, each printed on its own; what a reader could open
    // is open.
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const QString text = poppler(u"pdftotext"_s, {u"-f"_s, QString::number(sheet), u"-l"_s, QString::number(sheet),
                                                      arguments.output, u"-"_s});
        QCOMPARE(text.trimmed().section(u'\n', -1), QString::number(sheet));
    }
    QVERIFY(poppler(u"pdftotext"_s, {arguments.output, u"-"_s}).contains(u"The hidden answer."_s));
    QCOMPARE(QDir(m_folder.path()).entryList({u"*book*"_s}, QDir::AllEntries | QDir::Hidden),
             QStringList{u"book.PDF"_s});
    QCOMPARE(poppler(u"pdftotext"_s, {arguments.output, u"-"_s}).count(u"ran"_s), 1);
    // An outline entry for each page under its title, its headings under it; the picture, a web
    // link and jumps between the pages, each to its sheet.
    const QString structure = poppler(u"pdftohtml"_s, {u"-xml"_s, u"-stdout"_s, u"-i"_s, arguments.output});
    const QString entries =
        QRegularExpression(u"<outline>.*</outline>"_s, QRegularExpression::DotMatchesEverythingOption)
            .match(structure)
            .captured()
            .remove(QRegularExpression(u"<item page=\"\\d+\">|\\s"_s))
            .replace(u"</item>"_s, u"|"_s);
    QCOMPARE(entries,
             u"<outline>TheFirstChapter|<outline>Chapterone|</outline>Two|<outline>Chaptertwo|<outline>More|"
             "</outline></outline>Three|<outline>Chapterthree|<outline>Answers|</outline></outline></outline>"_s);
    QVERIFY2(structure.contains(u"href=\"https://elsewhere.example/reference\""_s), qPrintable(structure));
    QVERIFY2(structure.contains(QRegularExpression(u"<a href=\"[^\"]*#2\">more</a>"_s)), qPrintable(structure));
    QVERIFY2(structure.contains(QRegularExpression(u"<a href=\"[^\"]*#1\">one</a>"_s)), qPrintable(structure));
    const QString images = poppler(u"pdfimages"_s, {u"-list"_s, arguments.output});
    QVERIFY2(images.contains(QRegularExpression(u"\\n +1 +0 +image +40 +30 "_s)), qPrintable(images));
}

void PdfTest::leavesTheNumbersOffWhenAsked()
{
    JoinCommand::Arguments arguments = book(u"plain.pdf"_s);
    arguments.pageNumbers = false;
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    const QString text = poppler(u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, arguments.output, u"-"_s});
    QVERIFY2(text.contains(u"Chapter one"_s), qPrintable(text));
    QVERIFY2(!text.contains(QRegularExpression(u"(^|\\n)1\\s*$"_s)), qPrintable(text));
}

void PdfTest::printsWidePagesAtTheirTextsSize()
{
    // A site's fixed-width column, a code line and a table wider than the sheet, and the controls
    // a script would have run.
    const QByteArray longLine = "print(" + QByteArray("'word', ").repeated(40) + "'last')";
    m_server.setPage(u"/wide/page.html"_s,
                     page("Wide", "<div style=\"width: 1400px; display: grid; grid-template-columns: 300px 1100px\">"
                                  "<nav>Menu</nav><main><p style=\"font-size: 16px\">Body text of the page.</p><pre>" +
                                      longLine + "</pre><button>Copy</button><ul><li><input type=\"checkbox\" "
                                      "checked disabled> Done item</li></ul><table><tr>" +
                                      QByteArray("<td style=\"white-space: nowrap\">cell cell cell cell</td>").repeated(12) +
                                      "</tr></table></main></div>"));
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"wide.pdf"_s);
    arguments.sources.append({JoinCommand::Source::Address, m_server.url(u"/wide/page.html"_s)});
    arguments.paper = Paper::A4;
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));

    // The body text at its own 16 px (12 pt), not the sheet shrunk to the widest line.
    const QString structure =
        poppler(u"pdftohtml"_s, {u"-xml"_s, u"-stdout"_s, u"-i"_s, u"-zoom"_s, u"1"_s, arguments.output});
    const QRegularExpressionMatch body =
        QRegularExpression(u"<text [^>]*font=\"(\\d+)\"[^>]*>Body text of the page.</text>"_s).match(structure);
    QVERIFY2(body.hasMatch(), qPrintable(structure));
    const QString size = QRegularExpression(u"<fontspec id=\"%1\" size=\"(\\d+)\""_s.arg(body.captured(1)))
                             .match(structure)
                             .captured(1);
    QCOMPARE(size, u"12"_s);
    // The code line wraps within the sheet's column: every word on the sheet, none in its margin.
    const QString words = poppler(u"pdftotext"_s, {u"-bbox"_s, arguments.output, u"-"_s});
    QVERIFY2(words.contains(u"&apos;last&apos;)</word>"_s), qPrintable(words));
    const double width = QRegularExpression(u"<page width=\"([\\d.]+)\""_s).match(words).captured(1).toDouble();
    const auto rightEdges = QRegularExpression(u"xMax=\"([\\d.]+)\""_s).globalMatch(words);
    for (auto edges = rightEdges; edges.hasNext();)
        QVERIFY2(edges.next().captured(1).toDouble() <= width - 0.4 * 72 + 1, qPrintable(words));
    const QString text = poppler(u"pdftotext"_s, {arguments.output, u"-"_s});
    QVERIFY2(!text.contains(u"Copy"_s) && text.contains(u"\u2611 Done item"_s) && text.contains(u"Menu"_s),
             qPrintable(text));
}

void PdfTest::aPdfThatCannotBeWrittenKeepsTheOldFile()
{
    const JoinCommand::Arguments arguments = book(u"kept.pdf"_s);
    checkAFileThatCannotBeWrittenKeepsTheOldOne(arguments, m_browser);
}

QTEST_GUILESS_MAIN(PdfTest)
#include "tst_pdf.moc"
