/*
 * Tests the command-line side of joining without a real browser. parse() turns argument lists into
 * an output, sources, options and an error text. addresses() expands list files and site listings
 * into the addresses to join, and listFileAddress() reads a single list line. run() is driven with
 * fake loading views to check what it prints. Each data row pairs arguments with the expected
 * output, sources, error and job count, and every row compares all of them.
 */
#include "cli/consoleservices.h"
#include "cli/joincommand.h"
#include "platform/failure.h"
#include "sources/listfile.h"
#include "sources/sitelisting.h"
#include "support/fakebrowser.h"
#include "support/files.h"
#include "support/recorders.h"
#include "support/texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using JoinCommand::Source;

namespace {
// The job count left when no --jobs is given. It is read from JoinOptions so the rows follow its
// default.
const int defaultJobs = JoinOptions().loadingViews;
}

// Registers the source list so QTest data columns can carry it.
Q_DECLARE_METATYPE(QList<JoinCommand::Source>)

class JoinCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void listFilesKeepTheirPlace();
    void listFileLines_data();
    void listFileLines();
    void joinsEachListedPageOnce();
    void missingListFileFails();
    void printsControlCharactersEscaped();
};

void JoinCommandTest::parse_data()
{
    // Each row holds the arguments, then the expected output, the sources in order, the error text
    // (empty on success) and the job count.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<Source>>("sources");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("jobs");
    QTest::addRow("output and addresses")
        << texts({"-o", "out.html", "a.example", "http://b/"}) << u"out.html"_s
        << QList<Source>{{Source::Address, u"a.example"_s}, {Source::Address, u"http://b/"_s}} << QString() << defaultJobs;
    // List files given with -l or --list keep their place among the addresses, and the long and
    // short output options both work.
    QTest::addRow("list files mixed in order")
        << texts({"http://a/", "-l", "one.txt", "--output", "x.html", "--list", "two.txt", "http://z/"}) << u"x.html"_s
        << QList<Source>{{Source::Address, u"http://a/"_s},
                         {Source::ListFile, u"one.txt"_s},
                         {Source::ListFile, u"two.txt"_s},
                         {Source::Address, u"http://z/"_s}}
        << QString() << defaultJobs;
    // After --, an argument starting with a dash is taken as an address, not an option.
    QTest::addRow("after -- a dash is an address") << texts({"-o", "o.html", "--", "-weird"}) << u"o.html"_s
                                                   << QList<Source>{{Source::Address, u"-weird"_s}} << QString() << defaultJobs;
    // Even with an error, the fields parsed so far are still filled; here the address is kept.
    QTest::addRow("no output") << texts({"http://a/"}) << QString() << QList<Source>{{Source::Address, u"http://a/"_s}}
                               << u"No output file: name one with -o"_s << defaultJobs;
    QTest::addRow("no address") << texts({"-o", "o.html"}) << u"o.html"_s << QList<Source>{} << u"No address to join"_s
                                << defaultJobs;
    // -o as the last argument gives an error and leaves the output empty.
    QTest::addRow("-o without its value")
        << texts({"http://a/", "-o"}) << QString() << QList<Source>{{Source::Address, u"http://a/"_s}}
        << u"-o needs a value"_s << defaultJobs;
    QTest::addRow("unknown option") << texts({"-o", "o.html", "--frobnicate", "http://a/"}) << u"o.html"_s
                                    << QList<Source>{{Source::Address, u"http://a/"_s}}
                                    << u"Unknown option --frobnicate"_s << defaultJobs;
    QTest::addRow("timeout not a number") << texts({"-o", "o.html", "--timeout", "soon", "http://a/"}) << u"o.html"_s
                                          << QList<Source>{{Source::Address, u"http://a/"_s}}
                                          << u"--timeout takes a whole number of seconds above 0"_s << defaultJobs;
    QTest::addRow("settle below 0") << texts({"-o", "o.html", "--settle", "-1", "http://a/"}) << u"o.html"_s
                                    << QList<Source>{{Source::Address, u"http://a/"_s}}
                                    << u"--settle takes a number of seconds from 0 to 60"_s << defaultJobs;
    QTest::addRow("paper neither a4 nor letter") << texts({"-o", "o.pdf", "--paper", "legal", "http://a/"}) << u"o.pdf"_s
                                                 << QList<Source>{{Source::Address, u"http://a/"_s}}
                                                 << u"--paper takes a4 or letter"_s << defaultJobs;
    QTest::addRow("self-contained") << texts({"-o", "o.html", "--self-contained", "http://a/"}) << u"o.html"_s
                                    << QList<Source>{{Source::Address, u"http://a/"_s}} << QString() << defaultJobs;
    // With --jobs given twice the later value wins: 1, then -j 16, gives 16.
    QTest::addRow("jobs") << texts({"-o", "o.html", "--jobs", "1", "http://a/", "-j", "16"}) << u"o.html"_s
                          << QList<Source>{{Source::Address, u"http://a/"_s}} << QString() << 16;
    // Only 1 to 16 is accepted. Both 17 and 0 give the same message and leave the default.
    QTest::addRow("jobs out of range") << texts({"-o", "o.html", "--jobs", "17", "http://a/"}) << u"o.html"_s
                                       << QList<Source>{{Source::Address, u"http://a/"_s}}
                                       << u"--jobs takes a whole number from 1 to 16"_s << defaultJobs;
    QTest::addRow("no jobs") << texts({"-o", "o.html", "-j", "0", "http://a/"}) << u"o.html"_s
                             << QList<Source>{{Source::Address, u"http://a/"_s}}
                             << u"--jobs takes a whole number from 1 to 16"_s << defaultJobs;
    // A dry run needs no output. FollowNext, Sitemap and Feed sources are kept in order, and
    // parse() checks the remaining options for this row.
    QTest::addRow("a whole site, listed only")
        << texts({"--dry-run", "--follow-next", "http://a/", "--sitemap", "http://s/map.xml", "--feed", "f.xml",
                  "--depth", "all", "--range", "3-", "--max-pages", "50"})
        << QString()
        << QList<Source>{{Source::FollowNext, u"http://a/"_s},
                         {Source::Sitemap, u"http://s/map.xml"_s},
                         {Source::Feed, u"f.xml"_s}}
        << QString() << defaultJobs;
    const QString badRange = u"--range takes FIRST-LAST, the numbers of the first and last page to join (from 1), "
                             u"or FIRST- for all from FIRST"_s;
    // Rejected ranges: a first page of 0, a first page after the last, a number with no dash, and
    // non-numbers.
    for (const char* range : {"0-3", "5-2", "3", "a-b"})
        QTest::addRow("range %s", range) << texts({"-o", "o.html", "--range", range, "http://a/"}) << u"o.html"_s
                                         << QList<Source>{{Source::Address, u"http://a/"_s}} << badRange << defaultJobs;
    QTest::addRow("depth 0") << texts({"-o", "o.html", "--depth", "0", "http://a/"}) << u"o.html"_s
                             << QList<Source>{{Source::Address, u"http://a/"_s}}
                             << u"--depth takes a whole number above 0, or all"_s << defaultJobs;
}

void JoinCommandTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QList<Source>, sources);
    QFETCH(QString, error);
    QFETCH(int, jobs);
    const JoinCommand::Arguments parsed = JoinCommand::parse(arguments);
    QCOMPARE(parsed.output, output);
    QCOMPARE(parsed.sources, sources);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.jobs, jobs);
    // selfContained must be true exactly when the flag appears, so every row also checks that it
    // stays false otherwise.
    QCOMPARE(parsed.selfContained, arguments.contains(u"--self-contained"_s));
    // Only the dry-run row sets dryRun. There, --depth all becomes AllLevels, and --range 3- gives
    // first 3 and last 0, where 0 means no end.
    if (parsed.dryRun) {
        QCOMPARE(parsed.depth, UrlSources::AllLevels);
        QCOMPARE(parsed.rangeFirst, 3);
        QCOMPARE(parsed.rangeLast, 0);
        QCOMPARE(parsed.maxPages, 50);
    }
}

void JoinCommandTest::listFilesKeepTheirPlace()
{
    QTemporaryDir folder;
    QFile list(folder.filePath(u"list.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte-order mark and mixes CRLF, LF and lone CR line endings. It
    // also holds a comment, an empty line and an address padded with blanks.
    list.write("\xef\xbb\xbfhttp://one/\r\n# skipped\n\n  http://two/ \rhttp://three/\n");
    list.close();
    // Directly given addresses stay exactly as typed, blanks included, while list lines are
    // trimmed. The list's three addresses take the list file's place in the order.
    const QStringList addresses = JoinCommand::addresses({{Source::Address, u"http://first/"_s},
                                                          {Source::ListFile, list.fileName()},
                                                          {Source::Address, u" as given "_s}});
    QCOMPARE(addresses, texts({"http://first/", "http://one/", "http://two/", "http://three/", " as given "}));
}

void JoinCommandTest::listFileLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("address");
    // Each row pairs a line with the address it yields; an empty result means the line holds no
    // address.
    QTest::addRow("address") << u"http://a/"_s << u"http://a/"_s;
    QTest::addRow("blanks around") << u" \thttp://a/ \t"_s << u"http://a/"_s;
    QTest::addRow("empty") << QString() << QString();
    QTest::addRow("blank") << u"   "_s << QString();
    QTest::addRow("comment") << u"# http://a/"_s << QString();
    QTest::addRow("indented comment") << u"  #note"_s << QString();
    // Only a # at the start of the trimmed line makes a comment; a # later in the line is part of
    // the address.
    QTest::addRow("# inside an address") << u"http://a/#part"_s << u"http://a/#part"_s;
    // A leading byte-order mark is dropped, so the first line of a file saved with one still reads
    // as an address.
    QTest::addRow("byte-order mark") << u"\uFEFFhttp://a/"_s << u"http://a/"_s;
}

void JoinCommandTest::listFileLines()
{
    QFETCH(QString, line);
    QFETCH(QString, address);
    QCOMPARE(listFileAddress(line), address);
}

void JoinCommandTest::joinsEachListedPageOnce()
{
    // Addresses given are joined as given; the pages a site lists, once.
    QStringList told;
    // The lister returns the same four pages for the sitemap. The callback records each dropped
    // listed address with the address it duplicates.
    const QStringList once = JoinCommand::addresses(
        {{Source::Address, u"http://a/doc/"_s}, {Source::Address, u"http://a/doc/"_s}, {Source::Sitemap, u"map"_s}},
        [](const Source&) {
            return texts({"http://a/doc/index.html", "http://a/doc/b.html", "http://a/doc/b.html#part",
                          "http://a/doc/B.html"});
        },
        [&told](const QString& dropped, const QString& kept) { told.append(dropped + u" = "_s + kept); });
    QCOMPARE(once, texts({"http://a/doc/", "http://a/doc/", "http://a/doc/b.html", "http://a/doc/B.html"}));
    QCOMPARE(told, texts({"http://a/doc/index.html = http://a/doc/", "http://a/doc/b.html#part = http://a/doc/b.html"}));
}

void JoinCommandTest::missingListFileFails()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(u"missing.txt"_s);
    // A missing list file must throw a Failure whose description names the path; reaching QFAIL
    // means it was read.
    try {
        JoinCommand::addresses({{Source::ListFile, missing}});
        QFAIL("a missing list file was read");
    } catch (const Failure& failure) {
        QVERIFY2(failure.description().contains(missing), qPrintable(failure.description()));
    }
}

void JoinCommandTest::printsControlCharactersEscaped()
{
    // C0 control characters, C1 control characters and DEL, tab and newline included, become \x
    // escapes with two hex digits. Printable non-ASCII such as ü is left as it is.
    QCOMPARE(printable(u"a\x1b[31mb\x07\tc\u009bd\x7f\nü"), u"a\\x1b[31mb\\x07\\x09c\\x9bd\\x7f\\x0aü"_s);

    // An address that could colour the terminal is printed as text, on the progress line and in
    // the report of its failure.
    FakeLoadingViews loading;
    ScriptedEventQueue events;
    QTemporaryDir folder;
    JoinCommand::Arguments arguments;
    arguments.output = folder.filePath(u"out.html"_s);
    arguments.sources = {{Source::Address, u"http://evil/\x1b]0;title\x07"_s}};
    // Error output goes to a temporary file so readBack can inspect exactly what was printed.
    std::FILE* err = std::tmpfile();
    QVERIFY(err);
    // The join ends in StepFailed here, so the address is printed both on the progress line and in
    // the failure report.
    QCOMPARE(JoinCommand::run(arguments, {loading.factory(), loading.printerFactory(), events}, err, false),
             int(JoinCommand::StepFailed));
    const QByteArray printed = readBack(err);
    QVERIFY2(!printed.contains('\x1b') && !printed.contains('\x07'), printed.constData());
    // The escaped address must appear exactly twice, once in each of those two places.
    QCOMPARE(printed.count("http://evil/\\x1b]0;title\\x07"), 2);
}

QTEST_GUILESS_MAIN(JoinCommandTest)
#include "tst_joincommand.moc"
