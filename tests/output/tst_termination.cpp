#include "output/outputfile.h"
#include "platform/termination.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// This test's program, run as the program that is ended, in one of the ways below.
const char* const childMode = "QUILTPAGE_TEST_TERMINATION";

// Starts the child and waits until it says that it is ready to be ended.
bool startChild(QProcess& child, const QString& mode, const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childMode), mode);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {folder});
    return child.waitForStarted(5000) && child.waitForReadyRead(10000) && child.readLine() == "ready\n";
}

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anEndWhileAFileIsWrittenLeavesNoneBehind_data();
    void anEndWhileAFileIsWrittenLeavesNoneBehind();
    void aSecondSignalEndsAHangingCleanUp();
};

void TestTermination::anEndWhileAFileIsWrittenLeavesNoneBehind_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    // A signal while the program waits for the browser (printing, say), or the window closed then.
    QTest::addRow("SIGTERM") << u"signal"_s << 128 + SIGTERM;
    QTest::addRow("window closed") << u"close"_s << 0;
}

void TestTermination::anEndWhileAFileIsWrittenLeavesNoneBehind()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, mode, folder.path()));
    if (mode == u"signal"_s)
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), status);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestTermination::aSecondSignalEndsAHangingCleanUp()
{
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, u"hang"_s, folder.path()));
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGINT), 0);
    QVERIFY(child.waitForReadyRead(10000));
    QCOMPARE(child.readLine(), "cleaning up\n");
    QVERIFY(!child.waitForFinished(200)); // the clean-up hangs
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGINT), 0);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 128 + SIGINT);
}

// The ended program: writes a file, and waits for a signal as a wait on the browser does; or
// closes its window meanwhile; or has a clean-up that never ends.
static int runChild(const QString& mode, const QString& folder)
{
    const bool hangs = mode == u"hang"_s;
    Termination::install([hangs] {
        if (!hangs)
            return;
        std::puts("cleaning up");
        std::fflush(stdout);
        for (;;)
            pause();
    });
    OutputFile file;
    file.open(folder + u"/joined.pdf"_s);
    file.write("%PDF-1.7 half a file");
    std::puts("ready");
    std::fflush(stdout);
    if (mode == u"close"_s)
        Termination::endNow(0);
    if (hangs)
        return QCoreApplication::exec();
    for (;;) {
        Termination::endIfRequested();
        usleep(10000);
    }
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(childMode);
    if (!mode.isEmpty())
        return runChild(mode, QCoreApplication::arguments().value(1));
    TestTermination test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_termination.moc"
