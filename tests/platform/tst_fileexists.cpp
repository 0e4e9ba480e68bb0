/*
 * Checks that Main::FileExists answers true only for a path that reaches a regular file, whether
 * directly or through a symbolic link. It answers false for a folder, a named pipe, a device, a
 * broken link, a missing path and a malformed one. initTestCase makes the file, folder, links and
 * pipe once in a temporary folder. It runs before the data function, which builds every row's path
 * from them.
 */
#include "platform/fileexists.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestFileExists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void answers_data();
    void answers();

private:
    QTemporaryDir m_temp;
    QString m_file;
    QString m_folder;
};

void TestFileExists::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_file = m_temp.filePath(u"list.txt"_s);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("http://a.example/\r\n");
    file.close();
    m_folder = m_temp.filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QFile::link(m_file, m_temp.filePath(u"link.txt"_s)));
    // gone.txt is never created, so dangling.txt is a link whose target does not exist.
    QVERIFY(QFile::link(m_temp.filePath(u"gone.txt"_s), m_temp.filePath(u"dangling.txt"_s)));
    // mkfifo returns 0 on success; the pipe gives a row for a path that exists but is not a
    // regular file.
    QCOMPARE(mkfifo(QFile::encodeName(m_temp.filePath(u"pipe"_s)).constData(), 0600), 0);
}

// The answer is all a caller gets: no row may print a warning either.
void TestFileExists::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestFileExists::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::addRow("existing file") << m_file << true;
    QTest::addRow("link to an existing file") << m_temp.filePath(u"link.txt"_s) << true;
    QTest::addRow("missing file") << m_temp.filePath(u"missing.txt"_s) << false;
    QTest::addRow("file in a missing folder") << m_temp.filePath(u"missing/list.txt"_s) << false;
    QTest::addRow("link to a missing file") << m_temp.filePath(u"dangling.txt"_s) << false;
    QTest::addRow("empty path") << QString() << false;
    QTest::addRow("folder") << m_folder << false;
    QTest::addRow("folder with a trailing separator") << m_folder + u'/' << false;
    QTest::addRow("file with a trailing separator") << m_file + u'/' << false;
    QTest::addRow("file below a file") << m_file + u"/list.txt"_s << false;
    // The part before the NUL names the existing file, yet the answer must be false: the path is
    // not cut short at the NUL.
    QTest::addRow("name with a NUL") << m_file + QChar(u'\0') << false;
    QTest::addRow("named pipe") << m_temp.filePath(u"pipe"_s) << false;
    // /dev/null is a character device, so it counts as no file either.
    QTest::addRow("device") << u"/dev/null"_s << false;
}

void TestFileExists::answers()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QCOMPARE(Main::FileExists(path), exists);
}

QTEST_GUILESS_MAIN(TestFileExists)
#include "tst_fileexists.moc"
