/*
 * Tests CmdOutput's command-line splitting and CaptureConsoleOutput, which starts a command line
 * as a child process and returns what it wrote to the chosen standard streams as text. Most tests
 * start the helper program named by QUILTPAGE_CONSOLE_CHILD; its first argument picks a behaviour
 * (cat, say, fds, args, touch, linger, hang, forkhold), and the test compares the returned string.
 * A CountingEventQueue is passed as the event queue so tests can count yields between reads. init
 * records the open descriptor count and cleanup demands the same count and no remaining children,
 * so every test also checks that pipes were closed and children reaped. Scoped guard classes
 * change PATH, standard input or the descriptor limit and restore them when they go out of scope.
 */
#include "console/cmdoutput.h"
#include "console/commandline.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "processprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using CmdOutput::CaptureConsoleOutput;

namespace {

// Exact text CaptureConsoleOutput returns, instead of throwing, when the child cannot be started;
// reportsAProgramThatCannotStart expects it for every row.
const QString processFailure = u"Failed to create process, check the path of the command line."_s;

// Does no event work at all; it only counts calls, so servesEventsBetweenReads can check that the
// capture yields before its reads.
class CountingEventQueue final : public EventQueue
{
public:
    void yield() override { ++yields; }
    void waitForEvents(std::chrono::milliseconds) override { ++waits; }

    int yields = 0;
    int waits = 0;
};

QString childProgram()
{
    // The helper's path comes from the QUILTPAGE_CONSOLE_CHILD macro; findsTheProgramOnPath splits
    // it into folder and file name.
    return QStringLiteral(QUILTPAGE_CONSOLE_CHILD);
}

// The child program, quoted as a path with blanks would have to be, then the arguments.
QString child(const QString& arguments)
{
    return u'"' + childProgram() + u"\" "_s + arguments;
}

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

// Text of several kilobytes with line breaks kept as written and characters of 1 to 4 bytes.
QByteArray sampleText(int lines)
{
    QByteArray text;
    for (int line = 1; line <= lines; ++line)
        text += QStringLiteral("line %1: grüße € 😀 naïve\r\n").arg(line, 5, 10, QChar(u'0')).toUtf8();
    return text;
}

// Sets PATH for its lifetime and puts the saved value back in the destructor, so a failing check
// cannot leave the changed PATH behind.
class PathGuard
{
public:
    explicit PathGuard(const QString& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(path)); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;
    ~PathGuard() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// Lowers the descriptor limit so that only one more descriptor can be opened: a pipe cannot be made.
class DescriptorLimit
{
public:
    DescriptorLimit()
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        // open returns the lowest free descriptor number, so opening and closing /dev/null tells
        // which number the next descriptor would get.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) {
            m_ok = false;
            return;
        }
        ::close(lowestFree);
        rlimit lowered = m_saved;
        // Example: if descriptors 0 to 5 are open, open returns 6 and the soft limit becomes 7, so
        // only descriptor 6 can still be opened and a pipe, which needs two, fails.
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    // Restores the saved limit so the descriptors later tests open are not refused.
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// Puts a file of ours on this process's standard input, so that a child that inherited it instead
// of getting /dev/null would show.
class StandardInputGuard
{
public:
    // Keeps a close-on-exec copy of the current standard input at descriptor 3 or above, so the
    // copy stays out of 0 to 2 and is not inherited by the child.
    explicit StandardInputGuard(const QString& path) : m_saved(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // After dup2, descriptor 0 refers to the file, so the descriptor from open is no longer
        // needed and is closed either way.
        m_ok = fd >= 0 && ::dup2(fd, STDIN_FILENO) == STDIN_FILENO;
        if (fd >= 0)
            ::close(fd);
    }
    StandardInputGuard(const StandardInputGuard&) = delete;
    StandardInputGuard& operator=(const StandardInputGuard&) = delete;
    ~StandardInputGuard()
    {
        // If there was no standard input to save (fcntl returned -1), descriptor 0 is closed again
        // to leave it as it was found.
        if (m_saved >= 0) {
            ::dup2(m_saved, STDIN_FILENO);
            ::close(m_saved);
        } else {
            ::close(STDIN_FILENO);
        }
    }

    bool ok() const { return m_ok; }

private:
    int m_saved;
    bool m_ok = false;
};

} // namespace

class TestCmdOutput : public QObject
{
    Q_OBJECT

private:
    // Returns an empty path when the file cannot be created or fully written; every caller
    // QVERIFYs the result is not empty.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

    // A fresh temporary folder for each test, created in init and removed in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Descriptor count taken at init; cleanup requires the same count afterwards.
    int m_descriptorsBefore = 0;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_descriptorsBefore = ProcessProbe::openDescriptorCount();
    }

    // Every call closes what it opened and reaps its child, whichever way it ended.
    void cleanup()
    {
        QCOMPARE(ProcessProbe::openDescriptorCount(), m_descriptorsBefore);
        // Polls for up to 10 seconds, since children killed by returnsWhileTheChildKeepsRunning or
        // stopped by stopsAtTheDeadline are reaped only after they end.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessProbe::childProcesses(), QList<pid_t>{}, 10000);
        m_dir.reset();
    }

    void splitsLikeATypedCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("arguments");

        QTest::addRow("blanks separate") << u"ping -c 1 host"_s << QStringList{u"ping"_s, u"-c"_s, u"1"_s, u"host"_s};
        QTest::addRow("runs of blanks and tabs") << u"  a \t b  "_s << QStringList{u"a"_s, u"b"_s};
        QTest::addRow("quotes group blanks") << u"\"my tool\" \"a b\""_s << QStringList{u"my tool"_s, u"a b"_s};
        // Quotes switch blanks into the word without ending it, so a"b c"d becomes the single
        // argument ab cd.
        QTest::addRow("quotes inside a word") << u"a\"b c\"d"_s << QStringList{u"ab cd"_s};
        // A pair of quotes with nothing between them still makes an argument, unlike a run of
        // blanks.
        QTest::addRow("empty quotes are an empty argument") << u"a \"\" b"_s << QStringList{u"a"_s, u""_s, u"b"_s};
        QTest::addRow("unclosed quote runs to the end") << u"a \"b  c"_s << QStringList{u"a"_s, u"b  c"_s};
        QTest::addRow("backslash is an ordinary character")
            << u"C:\\dir\\x \"y\""_s << QStringList{u"C:\\dir\\x"_s, u"y"_s};
        QTest::addRow("non-ASCII letters") << u"é \"ü ß\""_s << QStringList{u"é"_s, u"ü ß"_s};
        // Both an empty line and a line of only blanks and tabs give no arguments at all.
        QTest::addRow("empty line") << QString() << QStringList{};
        QTest::addRow("blanks only") << u" \t "_s << QStringList{};
    }

    void splitsLikeATypedCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, arguments);
        QCOMPARE(CmdOutput::splitCommandLine(commandLine), arguments);
    }

    void returnsTheWholeOutputInOrder_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("chunk");
        // chunk is the size of each write the child makes, 0 meaning the whole file in one write;
        // withLimit adds a 60 second deadline that is not meant to be reached, to show that a
        // deadline loses or reorders nothing.
        QTest::addColumn<bool>("withLimit");

        QTest::addRow("one line") << 1 << 0 << false;
        QTest::addRow("several reads, one write") << 200 << 0 << false;
        QTest::addRow("several reads, 100-byte writes") << 200 << 100 << false;
        // 3000 lines are 111000 bytes, so the child must block on a full pipe until the reads
        // drain it.
        QTest::addRow("more than the pipe holds") << 3000 << 0 << false;
        QTest::addRow("several reads, within a limit") << 200 << 100 << true;
        QTest::addRow("more than the pipe holds, within a limit") << 3000 << 0 << true;
    }

    void returnsTheWholeOutputInOrder()
    {
        QFETCH(int, lines);
        QFETCH(int, chunk);
        QFETCH(bool, withLimit);
        const QByteArray content = sampleText(lines);
        const QString file = writeFile(u"out.txt"_s, content);
        QVERIFY(!file.isEmpty());

        CountingEventQueue events;
        const QString result = CaptureConsoleOutput(child(u"cat %1 1 %2"_s.arg(quoted(file)).arg(chunk)), true, false,
                                                    true, events, withLimit ? std::optional(60s) : std::nullopt);
        // Compared as UTF-8 bytes so that the CRLF line breaks and multi-byte characters must come
        // back unchanged.
        QCOMPARE(result.toUtf8(), content);
    }

    void keepsCharactersWholeAcrossReads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("convertOem");
        QTest::addColumn<QString>("text");

        // The child writes everything in one write of at most 4 KB, which a pipe delivers whole, so
        // the first read ends at byte 1024 exactly.
        const struct
        {
            const char* name;
            QString character;
        } characters[] = {{"2-byte é", u"é"_s}, {"3-byte €", u"€"_s}, {"4-byte 😀", u"😀"_s}};
        for (const auto& character : characters) {
            const QByteArray encoded = character.character.toUtf8();
            // before counts how many bytes of the character fall ahead of byte 1024; for the
            // 3-byte € with before 1, 1023 'a's precede it, so one byte ends the first read and
            // two start the next.
            for (int before = 1; before < encoded.size(); ++before) {
                const int start = 1024 - before;
                // The 1500 'b's push the output past one read, and the second copy of the
                // character ends the output.
                const QByteArray bytes = QByteArray(start, 'a') + encoded + QByteArray(1500, 'b') + encoded;
                const QString text =
                    QString(start, u'a') + character.character + QString(1500, u'b') + character.character;
                // Both convertOem settings must give the same text.
                for (const bool convertOem : {true, false}) {
                    QTest::addRow("%s split %d|%d, convertOem %s", character.name, before, int(encoded.size()) - before,
                                  convertOem ? "on" : "off")
                        << bytes << convertOem << text;
                }
            }
        }
        // A 3-byte sequence cut after two bytes at the very end decodes to one U+FFFD.
        QTest::addRow("character cut off by the end of the output")
            << QByteArray("abc\xE2\x82") << true << u"abc\uFFFD"_s;
        // The literal is split so "b" does not join the greedy \xFF hex escape; 0xFF never occurs
        // in UTF-8 and becomes U+FFFD.
        QTest::addRow("invalid byte") << QByteArray("a\xFF"
                                                    "b")
                                      << true << u"a\uFFFDb"_s;
    }

    void keepsCharactersWholeAcrossReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, convertOem);
        QFETCH(QString, text);
        const QString file = writeFile(u"utf8.txt"_s, bytes);
        QVERIFY(!file.isEmpty());

        CountingEventQueue events;
        QCOMPARE(CaptureConsoleOutput(child(u"cat %1 1 0"_s.arg(quoted(file))), true, false, convertOem, events), text);
    }

    void capturesTheChosenStreams_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("captureOutput");
        QTest::addColumn<bool>("captureError");
        QTest::addColumn<QString>("result");

        // say takes pairs of stream number and text, writing each text to stream 1 or 2 in turn.
        const QString interleaved = u"say 1 out1 2 err1 1 out2 2 err2"_s;
        QTest::addRow("standard output only") << interleaved << true << false << u"out1out2"_s;
        QTest::addRow("standard error only") << interleaved << false << true << u"err1err2"_s;
        // With both captured, both streams share one pipe, so the writes come back in the order
        // made.
        QTest::addRow("both, in the order written") << interleaved << true << true << u"out1err1out2err2"_s;
        QTest::addRow("nothing on standard output") << u"say 2 err"_s << true << false << QString();
        QTest::addRow("nothing on standard error") << u"say 1 out"_s << false << true << QString();
        QTest::addRow("nothing at all") << u"say"_s << true << true << QString();
    }

    void capturesTheChosenStreams()
    {
        QFETCH(QString, arguments);
        QFETCH(bool, captureOutput);
        QFETCH(bool, captureError);
        QFETCH(QString, result);

        CountingEventQueue events;
        QCOMPARE(CaptureConsoleOutput(child(arguments), captureOutput, captureError, true, events), result);
    }

    void givesTheChildOnlyItsStandardStreams_data()
    {
        QTest::addColumn<bool>("captureOutput");
        QTest::addColumn<bool>("captureError");

        QTest::addRow("standard output captured") << true << false;
        QTest::addRow("standard error captured") << false << true;
        QTest::addRow("both captured") << true << true;
    }

    // Standard input and the stream not captured read from and write to /dev/null; the pipe is
    // reached through the captured streams only, so neither its read end nor a spare write end
    // leaked into the child (either would keep the pipe from ever ending).
    void givesTheChildOnlyItsStandardStreams()
    {
        QFETCH(bool, captureOutput);
        QFETCH(bool, captureError);

        // Standard input of this process is pointed at this file, so a child that inherited it
        // instead of /dev/null would show it in its listing.
        const QString input = writeFile(u"input.txt"_s, "not for the child\n");
        QVERIFY(!input.isEmpty());
        CountingEventQueue events;
        QString listing;
        {
            const StandardInputGuard stdinGuard(input);
            QVERIFY(stdinGuard.ok());
            // fds makes the child list its open descriptors as "number target" lines on the given
            // stream, which is always one that is captured.
            listing = CaptureConsoleOutput(child(captureOutput ? u"fds 1"_s : u"fds 2"_s), captureOutput, captureError,
                                           true, events);
        }
        QMap<int, QString> targets;
        for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype blank = line.indexOf(u' ');
            // Splits at the first blank: "0 /dev/null" becomes key 0 and value /dev/null.
            targets.insert(line.left(blank).toInt(), line.mid(blank + 1));
        }
        QCOMPARE(targets.value(0), u"/dev/null"_s);
        if (!captureOutput)
            QCOMPARE(targets.value(1), u"/dev/null"_s);
        if (!captureError)
            QCOMPARE(targets.value(2), u"/dev/null"_s);

        // The capture pipe is identified by the target of a captured stream; any descriptor with
        // the same target reaches that pipe.
        const QString pipe = targets.value(captureOutput ? 1 : 2);
        QVERIFY2(pipe.startsWith(u"pipe:"_s), qPrintable(listing));
        QList<int> onPipe;
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            if (it.value() == pipe)
                onPipe.append(it.key());
        }
        QList<int> expected;
        if (captureOutput)
            expected.append(1);
        if (captureError)
            expected.append(2);
        // QMap iterates by key, so onPipe is sorted like expected; any extra number would be a
        // leaked end of the pipe.
        QCOMPARE(onPipe, expected);
    }

    void passesArgumentsAsTyped_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("result");

        // args prints each later argument in brackets, one per line, so empty and blank-holding
        // arguments can be told apart.
        QTest::addRow("quoted blanks") << u"args \"two words\" plain"_s << u"[two words]\n[plain]\n"_s;
        QTest::addRow("quotes inside a word") << u"args a\"b c\"d"_s << u"[ab cd]\n"_s;
        QTest::addRow("empty quotes") << u"args \"\""_s << u"[]\n"_s;
        QTest::addRow("runs of blanks") << u"args    spaced   out   "_s << u"[spaced]\n[out]\n"_s;
        QTest::addRow("non-ASCII letters") << u"args \"é ü\" ß"_s << u"[é ü]\n[ß]\n"_s;
        // Shell characters come through literally, showing the line is split by CmdOutput and the
        // program started without a shell.
        QTest::addRow("no shell sees the line")
            << u"args $HOME * a|b >c ;d `e`"_s << u"[$HOME]\n[*]\n[a|b]\n[>c]\n[;d]\n[`e`]\n"_s;
    }

    void passesArgumentsAsTyped()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, result);

        CountingEventQueue events;
        QCOMPARE(CaptureConsoleOutput(child(arguments), true, false, true, events), result);
    }

    void findsTheProgramOnPath()
    {
        const QFileInfo program(childProgram());
        CountingEventQueue events;
        QString result;
        {
            // The missing folder comes first, so the lookup has to go on to the next PATH entry to
            // find the helper.
            const PathGuard path(u"/nonexistent:"_s + program.absolutePath());
            // Only the bare file name is given, so the helper can be found through PATH alone; the
            // guard restores PATH before the comparison.
            result = CaptureConsoleOutput(program.fileName() + u" say 1 found"_s, true, false, true, events);
        }
        QCOMPARE(result, u"found"_s);
    }

    void reportsAProgramThatCannotStart_data()
    {
        QTest::addColumn<QString>("commandLine");

        QTest::addRow("program not found") << u"quiltpage-no-such-program --version"_s;
        QTest::addRow("path to nothing") << u"/nonexistent/folder/tool"_s;
        QTest::addRow("a folder") << u"\"%1\""_s.arg(QDir::tempPath());
        // Replaced in the test by a file written with writeFile, which holds a script but was
        // created without execute permission.
        QTest::addRow("not executable") << u"NOT-EXECUTABLE"_s;
        QTest::addRow("empty command line") << QString();
        QTest::addRow("blanks only") << u"   "_s;
        // An argument holding NUL cannot be handed to the program as a C string, so the call must
        // refuse to start it.
        QTest::addRow("NUL in an argument") << child(u"say 1 a"_s + QChar(u'\0') + u"b"_s);
    }

    void reportsAProgramThatCannotStart()
    {
        QFETCH(QString, commandLine);
        if (commandLine == u"NOT-EXECUTABLE"_s) {
            commandLine = writeFile(u"plain.txt"_s, "#!/bin/sh\necho should not run\n");
            QVERIFY(!commandLine.isEmpty());
        }

        CountingEventQueue events;
        QCOMPARE(CaptureConsoleOutput(commandLine, true, true, true, events), processFailure);
    }

    void failsWhenNothingIsToBeCaptured()
    {
        const QString marker = m_dir->filePath(u"started"_s);
        CountingEventQueue events;
        try {
            // Capturing neither stream must throw before anything starts: no child, no yield and
            // no marker file afterwards.
            CaptureConsoleOutput(child(u"touch "_s + quoted(marker)), false, false, true, events);
            QFAIL("no failure raised");
        } catch (const Failure& failure) {
            // The failure number is checked as the exact value 5.
            QCOMPARE(failure.number(), 5);
            QVERIFY(!failure.description().isEmpty());
        }
        QCOMPARE(ProcessProbe::childProcesses(), QList<pid_t>{});
        QCOMPARE(events.yields, 0);
        QVERIFY(!QFile::exists(marker));
    }

    void returnsEmptyWhenNoPipeCanBeMade()
    {
        const QString marker = m_dir->filePath(u"started"_s);
        const QString commandLine = child(u"touch "_s + quoted(marker));
        CountingEventQueue events;
        // Starts as "unset" so an empty result proves the call returned an empty string rather
        // than leaving result untouched.
        QString result = u"unset"_s;
        {
            const DescriptorLimit limit;
            QVERIFY(limit.ok());
            // The child would only run if a pipe could be made; here it cannot, and the call
            // returns an empty string rather than processFailure.
            result = CaptureConsoleOutput(commandLine, true, false, true, events);
        }
        QCOMPARE(result, QString());
        QCOMPARE(ProcessProbe::childProcesses(), QList<pid_t>{});
        QVERIFY(!QFile::exists(marker));
    }

    // The child closes its output and goes on running: the call returns at the end of the output
    // without waiting for the child, and the child is still reaped once it ends (see cleanup()).
    void returnsWhileTheChildKeepsRunning()
    {
        CountingEventQueue events;
        // linger makes the child print its pid, close its output and keep running.
        const QString result = CaptureConsoleOutput(child(u"linger"_s), true, true, true, events);
        QVERIFY2(QRegularExpression(u"^[0-9]+\n$"_s).match(result).hasMatch(), qPrintable(result));
        const pid_t pid = result.trimmed().toInt();

        QVERIFY(ProcessProbe::isRunning(pid));
        // The child's parent is still this process, so cleanup can only pass if the child is
        // reaped here once the kill ends it.
        QCOMPARE(ProcessProbe::processStatus(pid).parent, ::getpid());
        // Ends the lingering child so cleanup's wait for no children can finish.
        QCOMPARE(::kill(pid, SIGKILL), 0);
    }

    void stopsAtTheDeadline_data()
    {
        QTest::addColumn<QString>("mode");

        QTest::addRow("child keeps its output open") << u"hang"_s;
        // forkhold leaves a child of the child holding the output open, so the direct child's end
        // alone would not end the output.
        QTest::addRow("grandchild holds the output") << u"forkhold"_s;
    }

    // The limit ends the call with what was read, and stops the child together with whatever it
    // started, since anyone holding the output open would otherwise keep a later read blocked.
    void stopsAtTheDeadline()
    {
        QFETCH(QString, mode);

        CountingEventQueue events;
        // A 2 second limit; the result holds only what the writer printed before it blocked.
        const QString result = CaptureConsoleOutput(child(mode), true, false, true, events, 2s);
        QVERIFY2(QRegularExpression(u"^[0-9]+\n$"_s).match(result).hasMatch(), qPrintable(result));
        // The printed pid is that of the process holding the output, which the limit must have
        // stopped.
        const pid_t writer = result.trimmed().toInt();
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessProbe::isRunning(writer), 10000);
    }

    void servesEventsBetweenReads()
    {
        const QByteArray content = sampleText(200);
        const QString file = writeFile(u"out.txt"_s, content);
        QVERIFY(!file.isEmpty());

        CountingEventQueue events;
        const QString result =
            CaptureConsoleOutput(child(u"cat %1 1 0"_s.arg(quoted(file))), true, false, true, events);
        QCOMPARE(result.toUtf8(), content);
        // At most 1024 bytes a read, each after serving the events, and one more read sees the end.
        const qsizetype fewestReads = (content.size() + 1023) / 1024 + 1;
        QVERIFY2(events.yields >= fewestReads,
                 qPrintable(u"%1 yields for at least %2 reads"_s.arg(events.yields).arg(fewestReads)));
    }
};

QTEST_GUILESS_MAIN(TestCmdOutput)
#include "tst_cmdoutput.moc"
