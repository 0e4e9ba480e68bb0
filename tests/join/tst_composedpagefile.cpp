/*
 * Tests ComposedPageFile. contents turns a page's outer HTML into the saved bytes: UTF-8 without a
 * byte-order mark, the joinedHead declaration placed right after the opening head tag (or at the
 * start when there is none), and a final CRLF. An object is used as open, write, close: the target
 * is replaced only at close, a close with no successful write keeps the old file, opening in a
 * missing folder throws a Failure naming the path, and writing before open throws.
 */
#include "join/composedpagefile.h"
#include "platform/failure.h"
#include "support/files.h"
#include "support/joinedfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class ComposedPageFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contents_data();
    void contents();
    void longPageKeepsCharactersAcrossPieces();
    void replacesAnExistingFileWhole();
    void failedWriteKeepsTheOldFile();
    void closeWithoutOpenDoesNothing();
    void writeWithoutOpenFails();
};

void ComposedPageFileTest::contents_data()
{
    QTest::addColumn<QString>("outerHtml");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("empty composed page") << u"<html><head></head><body></body></html>"_s
                                         << QByteArray("<html><head><meta charset=\"utf-8\"><meta http-equiv=\""
                                                       "Content-Security-Policy\" content=\"script-src 'none'; "
                                                       "base-uri 'none'\"></head><body></body></html>\r\n");
    QTest::addRow("non-ASCII as UTF-8 without a byte-order mark")
        << u"<html><head></head><body><p>Grüße – 日本</p></body></html>"_s
        << "<html><head>" + joinedHead +
               "</head><body><p>Gr\xc3\xbc\xc3\x9f"
               "e \xe2\x80\x93 "
               "\xe6\x97\xa5\xe6\x9c\xac</p></body></html>\r\n";
    QTest::addRow("a head inside the body is left alone")
        << u"<html><head></head><body>&lt;head&gt;</body></html>"_s
        << "<html><head>" + joinedHead + "</head><body>&lt;head&gt;</body></html>\r\n";
    // A lone surrogate cannot be encoded in UTF-8 and is written as '?'.
    QTest::addRow("a lone surrogate that a page script left")
        << u"<html><head></head><body>"_s + QChar(0xD800) + u"</body></html>"_s
        << "<html><head>" + joinedHead + "</head><body>?</body></html>\r\n";
    // The head tag is found regardless of case and attributes, and the declaration goes right
    // after its '>'.
    QTest::addRow("root and head with attributes")
        << u"<html lang=\"de\">\n<HEAD id=\"h\"></HEAD><body></body></html>"_s
        << "<html lang=\"de\">\n<HEAD id=\"h\">" + joinedHead + "</HEAD><body></body></html>\r\n";
    // With no head at all the declaration is put before everything else.
    QTest::addRow("without a head the declaration comes first")
        << u"<body>x</body>"_s << joinedHead + "<body>x</body>\r\n";
}

void ComposedPageFileTest::contents()
{
    QFETCH(QString, outerHtml);
    QFETCH(QByteArray, expected);
    QCOMPARE(ComposedPageFile::contents(outerHtml), expected);
}

void ComposedPageFileTest::longPageKeepsCharactersAcrossPieces()
{
    // A character outside the basic plane right where one piece of a long page ends.
    const QString before = u"<html><head>"_s;
    QString after = u"</head><body>"_s;
    // "</head><body>" is 13 characters, so padding with 1048575 - 13 'a's puts the emoji's high
    // surrogate at index 1048575 of after and its low surrogate at 1048576.
    after += QString((1 << 20) - 1 - after.size(), u'a') + u"\U0001F600</body></html>"_s;
    QVERIFY(after.at((1 << 20) - 1).isHighSurrogate());
    QCOMPARE(ComposedPageFile::contents(before + after),
             before.toUtf8() + joinedHead + after.toUtf8() + "\r\n");
}

void ComposedPageFileTest::replacesAnExistingFileWhole()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.html"_s);
    writeFile(path, QByteArray(10000, 'x'));
    ComposedPageFile file;
    file.open(path);
    file.write(u"<html><head></head><body>new</body></html>"_s);
    QCOMPARE(readFile(path), QByteArray(10000, 'x')); // nothing replaced before the close
    file.close();
    QCOMPARE(readFile(path), ComposedPageFile::contents(u"<html><head></head><body>new</body></html>"_s));
}

void ComposedPageFileTest::failedWriteKeepsTheOldFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.html"_s);
    writeFile(path, "old");
    ComposedPageFile file;
    file.open(path);
    // The markup could not be read, so nothing was written: the old file must survive the close.
    file.close();
    QCOMPARE(readFile(path), QByteArray("old"));
    // Besides keeping the old content, the close must leave no extra file in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"out.html"_s});
}

void ComposedPageFileTest::closeWithoutOpenDoesNothing()
{
    ComposedPageFile file;
    file.close();
    QTemporaryDir folder;
    try {
        // Opening in a folder that does not exist throws, and the description names the path.
        file.open(folder.filePath(u"no/such/folder/out.html"_s));
        QFAIL("opening in a missing folder succeeded");
    } catch (const Failure& failure) {
        QVERIFY(failure.description().contains(u"no/such/folder/out.html"_s));
    }
    // A close after a failed open must do nothing and must not throw.
    file.close();
}

void ComposedPageFileTest::writeWithoutOpenFails()
{
    ComposedPageFile file;
    QVERIFY_THROWS_EXCEPTION(Failure, file.write(u"<html></html>"_s));
}

QTEST_GUILESS_MAIN(ComposedPageFileTest)
#include "tst_composedpagefile.moc"
