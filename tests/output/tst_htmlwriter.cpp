/*
 * Tests writing the composed page as one HTML file. One half checks the exact bytes HtmlDocument
 * makes from the parts and their styles; the other checks how HtmlWriter opens, adds to, finishes
 * or discards the file at a path. contentsOf collects a PageStyling from every page read and
 * renders it, giving the bytes that a written file must equal. The writer cases expect the old
 * file to stay untouched until finish, which replaces it whole. Failures are expected to throw a
 * Failure that carries the system's reason, and one case lowers the process's file-size limit to
 * make a write fail.
 */
#include "join/composedpage.h"
#include "output/htmldocument.h"
#include "output/htmlwriter.h"
#include "output/pagestyling.h"
#include "platform/failure.h"
#include "support/files.h"
#include "support/joinedfile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// The bytes of the file of the whole page.
QByteArray contentsOf(const ComposedPage& page)
{
    // Every page read adds its styles before rendering, so the head can hold each shared sheet
    // once.
    PageStyling styling;
    for (const PageRead& read : page.pages())
        styling.add(read);
    return HtmlDocument::bytes(page, styling);
}

} // namespace

// The joined page as an HTML file.
class HtmlWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contents_data();
    void contents();
    void longPageKeepsCharactersAcrossPieces();
    void replacesAnExistingFileWhole();
    void discardedKeepsTheOldFile();
    void failuresNameTheSystemsReason_data();
    void failuresNameTheSystemsReason();
    void finishWithoutOpenFails();
    void pagesKeepTheirStylesInPartsOfTheirOwn();
};

void HtmlWriterTest::contents_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QByteArray>("expected");
    // With no parts, the head holds only the charset and the script-blocking policy, and the body
    // is empty; every file ends with CRLF.
    QTest::addRow("empty composed page") << QStringList()
                                         << QByteArray("<html><head><meta charset=\"utf-8\"><meta http-equiv=\""
                                                       "Content-Security-Policy\" content=\"script-src 'none'; "
                                                       "base-uri 'none'\"></head><body></body></html>\r\n");
    // "ü" is C3 BC and "ß" is C3 9F. The literal is split before "e" because "\x9fe" would be read
    // as one hex escape.
    QTest::addRow("parts in order, non-ASCII as UTF-8 without a byte-order mark")
        << QStringList{u"<p>Grüße</p>"_s, u"–"_s, u"<p>日本</p>"_s}
        << "<html><head>" + joinedHead +
               "</head><body><p>Gr\xc3\xbc\xc3\x9f"
               "e</p>\xe2\x80\x93<p>"
               "\xe6\x97\xa5\xe6\x9c\xac</p></body></html>\r\n";
    QTest::addRow("a head inside a part is left alone")
        << QStringList{u"&lt;head&gt;<head>"_s}
        << "<html><head>" + joinedHead + "</head><body>&lt;head&gt;<head></body></html>\r\n";
    // An unpaired high surrogate cannot be encoded and is expected as "?".
    QTest::addRow("a lone surrogate that a page script left")
        << QStringList{QString(QChar(0xD800))} << "<html><head>" + joinedHead + "</head><body>?</body></html>\r\n";
}

void HtmlWriterTest::contents()
{
    QFETCH(QStringList, parts);
    QFETCH(QByteArray, expected);
    ComposedPage page;
    for (const QString& part : parts)
        page.append({part});
    QCOMPARE(contentsOf(page), expected);
}

void HtmlWriterTest::longPageKeepsCharactersAcrossPieces()
{
    // A character outside the basic plane right where one piece of a long part ends.
    QString part = QString((1 << 20) - 1, u'a') + u"\U0001F600"_s;
    QVERIFY(part.at((1 << 20) - 1).isHighSurrogate());
    ComposedPage page;
    page.append({part});
    QCOMPARE(contentsOf(page), "<html><head>" + joinedHead + "</head><body>" + part.toUtf8() + "</body></html>\r\n");
}

void HtmlWriterTest::replacesAnExistingFileWhole()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.html"_s);
    // The old file is longer than the new one, so any leftover tail would make the comparison
    // after finish fail.
    writeFile(path, QByteArray(10000, 'x'));
    HtmlWriter writer;
    writer.open(path);
    ComposedPage page;
    page.append({u"new"_s});
    writer.add(page, 0);
    // After add, the path still holds the old bytes.
    QCOMPARE(readFile(path), QByteArray(10000, 'x')); // nothing replaced before the file is finished
    writer.finish(page);
    QCOMPARE(readFile(path), contentsOf(page));
}

void HtmlWriterTest::discardedKeepsTheOldFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.html"_s);
    writeFile(path, "old");
    HtmlWriter writer;
    // Discarding an unopened writer must not throw.
    writer.discard(); // before it is opened: nothing to do
    writer.open(path);
    // Nothing was joined, so nothing is written: the old file stays.
    writer.discard();
    QCOMPARE(readFile(path), QByteArray("old"));
    // No other file, such as a half-written one, may be left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"out.html"_s});
}

void HtmlWriterTest::finishWithoutOpenFails()
{
    HtmlWriter writer;
    QVERIFY_THROWS_EXCEPTION(Failure, writer.finish(ComposedPage()));
}

void HtmlWriterTest::pagesKeepTheirStylesInPartsOfTheirOwn()
{
    // Two pages of one site share their manual's sheet; a third, of another site, has its own.
    const PageStyles::Sheet manual{u"p { color: red }"_s, u"@font-face { font-family: \"F--qp1\"; }"_s};
    // The "</style>" inside a CSS string must come out as "<\/style>" so that it cannot close the
    // head's style element.
    const PageStyles::Sheet theme{u".dark p { content: \"</style>\" }"_s, QString()};
    const auto styled = [](const QString& markup, const QList<PageStyles::Sheet>& sheets,
                           const PageStyles::Attributes& root) {
        PageRead page{markup};
        // The root style and attributes go on quiltpage-html, and the last attributes go on
        // quiltpage-body. The second page's own style is appended after the variable, with its
        // quotes as entities.
        page.styles = PageStyles{sheets, u"--quiltpage-rem: 10px;"_s, root, {{u"class"_s, u"wide"_s}}};
        return page;
    };
    ComposedPage page;
    // Sheets are numbered as first seen: manual is s1 and theme is s2, and the third part lists
    // "s2 s1" in its own order.
    page.append(styled(u"<p>a</p>"_s, {manual}, {{u"class"_s, u"dark"_s}, {u"lang"_s, u"en"_s}}));
    page.append(styled(u"<p>b</p>"_s, {manual}, {{u"style"_s, u"--x: \"1\""_s}}));
    page.append(styled(u"<p>c</p>"_s, {theme, manual}, {}));
    const QString file = QString::fromUtf8(contentsOf(page));
    const qsizetype headEnd = file.indexOf(u"</head>"_s);
    QCOMPARE(file.mid(headEnd),
             u"</head><body>"
             "<div class=\"quiltpage-part\" data-quiltpage-sheets=\"s1\"><quiltpage-html data-quiltpage-root "
             "style=\"--quiltpage-rem: 10px;\" class=\"dark\" lang=\"en\"><quiltpage-body class=\"wide\"><p>a</p>"
             "</quiltpage-body></quiltpage-html></div>"
             "<div class=\"quiltpage-part\" data-quiltpage-sheets=\"s1\"><quiltpage-html data-quiltpage-root "
             "style=\"--quiltpage-rem: 10px; --x: &quot;1&quot;\"><quiltpage-body class=\"wide\"><p>b</p>"
             "</quiltpage-body></quiltpage-html></div>"
             "<div class=\"quiltpage-part\" data-quiltpage-sheets=\"s2 s1\"><quiltpage-html data-quiltpage-root "
             "style=\"--quiltpage-rem: 10px;\"><quiltpage-body class=\"wide\"><p>c</p>"
             "</quiltpage-body></quiltpage-html></div></body></html>\r\n"_s);
    // Each sheet once, scoped to the parts that name it, and the global rules once, in the head.
    const QString head = file.left(headEnd);
    QCOMPARE(head.count(u"p { color: red }"_s), 1);
    QCOMPARE(head.count(u"@font-face"_s), 1);
    QVERIFY(head.contains(u"<style>@scope ([data-quiltpage-sheets~=\"s1\"]) { p { color: red } }</style>"_s));
    QVERIFY(head.contains(u"<style>@scope ([data-quiltpage-sheets~=\"s2\"]) { .dark p { content: \"<\\/style>\" } }"
                          "</style>"_s));
    QVERIFY(head.contains(u"body { margin: 0 }"_s));
}

void HtmlWriterTest::failuresNameTheSystemsReason_data()
{
    QTest::addColumn<QString>("failing"); // the step that fails
    QTest::addColumn<QString>("description");
    QTest::addRow("a missing folder") << u"open"_s << u"Cannot create %1: No such file or directory"_s;
    QTest::addRow("a folder in its place") << u"open"_s << u"Cannot create %1: Is a directory"_s;
    QTest::addRow("past the largest file allowed") << u"write"_s << u"Cannot write %1: File too large"_s;
    QTest::addRow("its folder gone before the save") << u"finish"_s << u"Cannot save %1: No such file or directory"_s;
}

void HtmlWriterTest::failuresNameTheSystemsReason()
{
    QFETCH(QString, failing);
    QFETCH(QString, description);
    QTemporaryDir folder;
    QString path = folder.filePath(u"out.html"_s);
    writeFile(path, "old");
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The tag picks the path: one inside a missing folder, or one where a folder of that name is
    // made first.
    if (tag == u"a missing folder"_s)
        path = folder.filePath(u"missing/out.html"_s);
    else if (tag == u"a folder in its place"_s)
        QVERIFY(QDir(folder.path()).mkpath(path = folder.filePath(u"folder.html"_s)));
    ComposedPage page;
    // 64 KiB of text, well past the 1000-byte limit set below.
    page.append({QString(64 * 1024, u'x')});
    // A file system full to the brim says so the same way; a file size limit is one we can set.
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The scope guard puts the saved limit back even when a QCOMPARE returns early.
    const rlimit unlimited = limit;
    const auto restore = qScopeGuard([&unlimited] { setrlimit(RLIMIT_FSIZE, &unlimited); });
    if (tag == u"past the largest file allowed"_s) {
        // Going past the limit would otherwise send SIGXFSZ and end the process; ignored, the
        // write fails with "File too large".
        std::signal(SIGXFSZ, SIG_IGN);
        limit.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    HtmlWriter writer;
    QString reported;
    try {
        writer.open(path);
        writer.add(page, 0);
        // With the folder gone after the add, only the save in finish can fail.
        if (failing == u"finish"_s)
            QVERIFY(QDir(folder.path()).removeRecursively());
        writer.finish(page);
    } catch (const Failure& failure) {
        reported = failure.description();
    }
    // If nothing throws, reported stays empty and this comparison fails.
    QCOMPARE(reported, description.arg(path));
    // A failed write must leave the old file and no other file behind.
    if (failing == u"write"_s) {
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"out.html"_s});
    }
}

QTEST_GUILESS_MAIN(HtmlWriterTest)
#include "tst_htmlwriter.moc"
