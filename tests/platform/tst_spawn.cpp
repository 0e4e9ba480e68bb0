/*
 * Checks Spawn::start, which starts a program with a chosen set of descriptors and reports a start
 * failure as a Failure. One case runs a shell whose output and descriptor listing travel through a
 * pipe, then reaps the child. The table cases start programs that cannot run and compare the
 * Failure's number and text with the system's reason. Each table case then makes sure no child
 * process is left behind.
 */
#include "platform/failure.h"
#include "platform/spawn.h"
#include "support/files.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSpawn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesTheGivenDescriptorsOnly();
    void saysTheSystemsReasonWhenItCannotStart_data();
    void saysTheSystemsReasonWhenItCannotStart();
};

void TestSpawn::placesTheGivenDescriptorsOnly()
{
    // The pipe's ends may well be 3 and 4 themselves: placing one must not overwrite the other.
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child unless they are placed through descriptors,
    // so the listing shows only what start was given.
    QVERIFY(pipe2(fds, O_CLOEXEC) == 0);
    // Slots 0 and 3 get the null device, slots 1, 2 and 4 the pipe's write end; the script writes
    // its listing to 4.
    const pid_t child = Spawn::start({.program = u"sh"_s,
                                      .arguments = {u"-c"_s, u"echo out; echo err >&2; ls /proc/self/fd >&4"_s},
                                      .descriptors = {Spawn::NullDevice, fds[1], fds[1], Spawn::NullDevice, fds[1]}});
    // The parent's write end is closed so that read sees end of file once the child, the only
    // other holder, exits.
    close(fds[1]);
    QByteArray output;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, got);
    close(fds[0]);
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 0 to 4, and the one ls itself opens for the listing.
    QCOMPARE(output.split('\n').mid(0, 2), QList<QByteArray>({"out", "err"}));
    QCOMPARE(output.split('\n').mid(2, 5), QList<QByteArray>({"0", "1", "2", "3", "4"}));
    // Two text lines, six entries, and the empty part after the last newline: nine in all.
    QCOMPARE(output.split('\n').size(), 2 + 6 + 1);
}

void TestSpawn::saysTheSystemsReasonWhenItCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("fewDescriptors");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing program") << u"/nonexistent/program"_s << false << int(Failure::FileNotFound)
                                     << u"/nonexistent/program: No such file or directory"_s;
    QTest::addRow("not on PATH") << u"quiltpage-no-such-program"_s << false << int(Failure::FileNotFound)
                                 << u"quiltpage-no-such-program: No such file or directory"_s;
    QTest::addRow("not a program") << u"(a data file)"_s << false << int(Failure::PermissionDenied)
                                   << u"(a data file): Permission denied"_s;
    QTest::addRow("no descriptor left") << u"/bin/true"_s << true << int(Failure::PathAccess)
                                        << u"/bin/true: Too many open files"_s;
}

void TestSpawn::saysTheSystemsReasonWhenItCannotStart()
{
    QFETCH(QString, program);
    QFETCH(bool, fewDescriptors);
    QFETCH(int, number);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    // For this row the program is a data file written into the temporary folder, and its path
    // replaces the same text in the expected reason.
    if (program == u"(a data file)"_s) {
        program = folder.filePath(u"data.txt"_s);
        writeFile(program, "not a program");
        reason.replace(u"(a data file)"_s, program);
    }
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    if (fewDescriptors) {
        // One more descriptor could be opened: not the two of a pipe.
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // open returns the lowest unused number, so lowestFree is where the next descriptor would
        // go; closing it frees that number again.
        close(lowestFree);
        rlimit lowered = saved;
        // For example, with 0 to 9 in use lowestFree is 10 and the soft limit becomes 11.
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    }
    int thrown = 0;
    QString description;
    try {
        Spawn::start({.program = program});
    } catch (const Failure& failure) {
        thrown = failure.number();
        description = failure.description();
    }
    // The limit is restored before any QCOMPARE, which would return early and leave the lowered
    // limit to the tests after this one.
    setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(description, reason);
    QCOMPARE(thrown, number);
    // No child is left behind, not even a zombie.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

QTEST_GUILESS_MAIN(TestSpawn)
#include "tst_spawn.moc"
