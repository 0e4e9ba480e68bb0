#include "cli/joincommand.h"
#include "platform/failure.h"
#include "support/texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using JoinCommand::Source;

Q_DECLARE_METATYPE(QList<JoinCommand::Source>)

class JoinCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void listFilesKeepTheirPlace();
    void missingListFileFails();
};

void JoinCommandTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<Source>>("sources");
    QTest::addColumn<QString>("error");
    QTest::addRow("output and addresses")
        << texts({"-o", "out.html", "a.example", "http://b/"}) << u"out.html"_s
        << QList<Source>{{Source::Address, u"a.example"_s}, {Source::Address, u"http://b/"_s}} << QString();
    QTest::addRow("list files mixed in order")
        << texts({"http://a/", "-l", "one.txt", "--output", "x.html", "--list", "two.txt", "http://z/"}) << u"x.html"_s
        << QList<Source>{{Source::Address, u"http://a/"_s},
                         {Source::ListFile, u"one.txt"_s},
                         {Source::ListFile, u"two.txt"_s},
                         {Source::Address, u"http://z/"_s}}
        << QString();
    QTest::addRow("after -- a dash is an address") << texts({"-o", "o.html", "--", "-weird"}) << u"o.html"_s
                                                   << QList<Source>{{Source::Address, u"-weird"_s}} << QString();
    QTest::addRow("no output") << texts({"http://a/"}) << QString() << QList<Source>{{Source::Address, u"http://a/"_s}}
                               << u"No output file: name one with -o"_s;
    QTest::addRow("no address") << texts({"-o", "o.html"}) << u"o.html"_s << QList<Source>{} << u"No address to join"_s;
    QTest::addRow("-o without its value") << texts({"http://a/", "-o"}) << QString()
                                          << QList<Source>{{Source::Address, u"http://a/"_s}} << u"-o needs a value"_s;
    QTest::addRow("unknown option") << texts({"-o", "o.html", "--frobnicate", "http://a/"}) << u"o.html"_s
                                    << QList<Source>{{Source::Address, u"http://a/"_s}}
                                    << u"Unknown option --frobnicate"_s;
    QTest::addRow("timeout not a number")
        << texts({"-o", "o.html", "--timeout", "soon", "http://a/"}) << u"o.html"_s
        << QList<Source>{{Source::Address, u"http://a/"_s}} << u"--timeout takes a whole number of seconds above 0"_s;
}

void JoinCommandTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QList<Source>, sources);
    QFETCH(QString, error);
    const JoinCommand::Arguments parsed = JoinCommand::parse(arguments);
    QCOMPARE(parsed.output, output);
    QCOMPARE(parsed.sources, sources);
    QCOMPARE(parsed.error, error);
}

void JoinCommandTest::listFilesKeepTheirPlace()
{
    QTemporaryDir folder;
    QFile list(folder.filePath(u"list.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("http://one/\r\nhttp://two/\n");
    list.close();
    const QStringList addresses = JoinCommand::addresses({{Source::Address, u"http://first/"_s},
                                                          {Source::ListFile, list.fileName()},
                                                          {Source::Address, u"http://last/"_s}});
    // The same line rules as the window: the final LF alone gives one more, empty line.
    QCOMPARE(addresses, texts({"http://first/", "http://one/", "http://two/", "", "http://last/"}));
}

void JoinCommandTest::missingListFileFails()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(u"missing.txt"_s);
    try {
        JoinCommand::addresses({{Source::ListFile, missing}});
        QFAIL("a missing list file was read");
    } catch (const Failure& failure) {
        QVERIFY2(failure.description().contains(missing), qPrintable(failure.description()));
    }
}

QTEST_GUILESS_MAIN(JoinCommandTest)
#include "tst_joincommand.moc"
