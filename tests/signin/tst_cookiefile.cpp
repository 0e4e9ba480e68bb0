/*
 * Checks the cookie file reader and writer for the tab-separated Netscape format. parse takes
 * bytes and returns the cookies it understood, with one problem text per rejected line. read does
 * the same for a file and throws Failure when the file cannot be read. write produces a file that
 * read returns unchanged. The cookie helper builds expected values, so each test sets only the
 * fields it cares about.
 */
#include "platform/failure.h"
#include "signin/cookiefile.h"

#include "support/files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Sets only domain, subdomain flag, name and value; path, secure, httpOnly and expires keep
// Cookie's defaults.
Cookie cookie(const QString& domain, bool subdomains, const QString& name, const QString& value)
{
    Cookie made;
    made.domain = domain;
    made.includeSubdomains = subdomains;
    made.name = name;
    made.value = value;
    return made;
}

} // namespace

class CookieFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatCurlAndTheExportersWrite();
    void namesEachMalformedLineWithoutItsValue_data();
    void namesEachMalformedLineWithoutItsValue();
    void writesAFileOnlyItsUserCanReadThatReadsBackTheSame();
    void aFileThatCannotBeReadFails();
};

void CookieFileTest::readsWhatCurlAndTheExportersWrite()
{
    // The input mixes a byte-order mark, CR LF and LF endings, comments and a blank line, which
    // yield no cookie. It also has the #HttpOnly_ prefix, upper- and lower-case flags, a
    // fractional expiry and a last line without a value field.
    const CookieFile::Read read =
        CookieFile::parse("\xEF\xBB\xBF# Netscape HTTP Cookie File\r\n"
                          "# a comment\r\n"
                          "\r\n"
                          ".Example.org\tTRUE\t/\tFALSE\t0\tsession\tabc=1\r\n"
                          "#HttpOnly_wiki.example.org\tFALSE\t/docs\tTRUE\t1900000000.5\tsid\txyz\n"
                          "host.example\tfalse\t/\tfalse\t0\tempty\n");
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.cookies.size(), size_t(3));
    // The domain comes back lower-cased and without its leading dot.
    Cookie session = cookie(u"example.org"_s, true, u"session"_s, u"abc=1"_s);
    QCOMPARE(read.cookies.at(0), session);
    Cookie hidden = cookie(u"wiki.example.org"_s, false, u"sid"_s, u"xyz"_s);
    hidden.path = u"/docs"_s;
    hidden.secure = true;
    hidden.httpOnly = true;
    // The expiry 1900000000.5 is kept as whole seconds.
    hidden.expires = 1900000000;
    QCOMPARE(read.cookies.at(1), hidden);
    // A line that ends after the name gives an empty value, not a problem.
    QCOMPARE(read.cookies.at(2), cookie(u"host.example"_s, false, u"empty"_s, QString()));
}

void CookieFileTest::namesEachMalformedLineWithoutItsValue_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("problem");
    // Each row's problem column is a word that the report on the bad line must contain.
    QTest::addRow("spaces for tabs") << QByteArray("example.org TRUE / FALSE 0 name secret1") << u"7"_s;
    QTest::addRow("too many fields") << QByteArray("example.org\tTRUE\t/\tFALSE\t0\tname\tsecret1\textra") << u"7"_s;
    QTest::addRow("not a flag") << QByteArray("example.org\tYES\t/\tFALSE\t0\tname\tsecret1") << u"TRUE"_s;
    QTest::addRow("no path") << QByteArray("example.org\tTRUE\tdocs\tFALSE\t0\tname\tsecret1") << u"path"_s;
    QTest::addRow("no expiry") << QByteArray("example.org\tTRUE\t/\tFALSE\tsoon\tname\tsecret1") << u"expiry"_s;
    QTest::addRow("no domain") << QByteArray(".\tTRUE\t/\tFALSE\t0\tname\tsecret1") << u"domain"_s;
    QTest::addRow("semicolon") << QByteArray("example.org\tTRUE\t/\tFALSE\t0\tname\tsecret1;x=2") << u"value"_s;
}

void CookieFileTest::namesEachMalformedLineWithoutItsValue()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, problem);
    const CookieFile::Read read =
        CookieFile::parse("# comment\nexample.org\tFALSE\t/\tFALSE\t0\tgood\tone\n" + line + "\n");
    QCOMPARE(read.cookies.size(), size_t(1));
    QCOMPARE(read.cookies.at(0).name, u"good"_s);
    QCOMPARE(read.problems.size(), 1);
    QVERIFY2(read.problems.at(0).startsWith(u"line 3: "_s), qPrintable(read.problems.at(0)));
    QVERIFY2(read.problems.at(0).contains(problem), qPrintable(read.problems.at(0)));
    // Every bad line holds secret1 as its value, and the report must never repeat it.
    QVERIFY2(!read.problems.at(0).contains(u"secret1"_s), qPrintable(read.problems.at(0)));
}

void CookieFileTest::writesAFileOnlyItsUserCanReadThatReadsBackTheSame()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"cookies.txt"_s);
    Cookie hidden = cookie(u"example.org"_s, true, u"sid"_s, u"a b=c"_s);
    hidden.httpOnly = true;
    hidden.secure = true;
    hidden.expires = 1900000000;
    // A value with a space and an equals sign, and an empty value, must both survive the round
    // trip.
    const Cookies cookies{hidden, cookie(u"127.0.0.1"_s, false, u"session"_s, QString())};
    // With umask 0 nothing is masked off, so the permissions seen are those write itself asks for;
    // the old mask is put back at once.
    const mode_t before = umask(0);
    CookieFile::write(path, cookies);
    umask(before);
    // Every permission bit but user read and write must be clear.
    QCOMPARE(QFileInfo(path).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    const CookieFile::Read read = CookieFile::read(path);
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.cookies, cookies);
}

void CookieFileTest::aFileThatCannotBeReadFails()
{
    QTemporaryDir folder;
    // A missing file throws rather than returning an empty Read.
    QVERIFY_THROWS_EXCEPTION(Failure, CookieFile::read(folder.filePath(u"none.txt"_s)));
}

QTEST_GUILESS_MAIN(CookieFileTest)
#include "tst_cookiefile.moc"
