/*
 * Tests Main::CheckOnline in two ways. In one, a callback stands in for running ping and returns
 * canned output, and a table checks which outputs bring the offline warning. In the other, the
 * console child program is linked as "ping" into a temporary directory that becomes the whole
 * PATH, so a real process runs and logs its arguments. init and cleanup set and restore the
 * environment for each test, and cleanup waits until this process has no children left.
 */
#include "console/checkonline.h"
#include "platform/eventqueue.h"
#include "platform/messageboxes.h"
#include "processprobe.h"
#include "product/product.h"
#include "support/recorders.h"
#include "support/scriptedboxes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString warning = u"You must be online to use this software accurately."_s;

// Exactly the one offline warning, plain, under the application's title.
void verifyOneWarning(const ScriptedMessageBoxes& boxes)
{
    QCOMPARE(boxes.shown.size(), 1);
    const ScriptedMessageBoxes::Shown& box = boxes.shown.constFirst();
    QCOMPARE(box.text, warning);
    QCOMPARE(box.icon, MessageIcon::None);
    QCOMPARE(box.caption, Product::title());
}

QString pingHeader()
{
    return u"PING dns.google (8.8.8.8) 56(84) bytes of data.\n"_s;
}

// With received 1 this gives "1 received, 0% packet loss"; with 0 it gives "0 received, 100%
// packet loss".
QString statistics(int received)
{
    return u"\n--- dns.google ping statistics ---\n1 packets transmitted, %1 received, %2% packet loss, time 0ms\n"_s
        .arg(received)
        .arg(received ? 0 : 100);
}

} // namespace

class TestCheckOnline : public QObject
{
    Q_OBJECT

private:
    // Puts the child program on an otherwise empty PATH under the name "ping".
    bool installFakePing(const QString& mode)
    {
        // The child program switches to its fake ping only when the last part of argv[0] is
        // "ping", so the link's name matters.
        if (!QFile::link(QStringLiteral(QUILTPAGE_CONSOLE_CHILD), m_dir->filePath(u"ping"_s)))
            return false;
        qputenv("QUILTPAGE_FAKE_PING", mode.toUtf8());
        return true;
    }

    // A missing log means ping never ran, and this gives an empty list.
    QStringList loggedPingArguments() const
    {
        QFile log(m_dir->filePath(u"ping.log"_s));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Made fresh in each init, so every test starts with no link and no log.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedPath;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The real ping is never found, whatever a test does: no test reaches the network.
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir->path()));
        qputenv("QUILTPAGE_FAKE_PING_LOG", QFile::encodeName(m_dir->filePath(u"ping.log"_s)));
    }

    void cleanup()
    {
        qputenv("PATH", m_savedPath);
        qunsetenv("QUILTPAGE_FAKE_PING");
        qunsetenv("QUILTPAGE_FAKE_PING_LOG");
        // Children are listed even as zombies, so this passes only once any ping started by the
        // test has ended and been reaped. It runs before the directory is removed.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessProbe::childProcesses(), QList<pid_t>{}, 10000);
        m_dir.reset();
    }

    void warnsOnlyWithoutAReply_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("warns");

        const QString reply = u"64 bytes from 8.8.8.8: icmp_seq=1 ttl=117 time=12.4 ms\n"_s;
        QTest::addRow("reply") << pingHeader() + reply + statistics(1) << false;
        QTest::addRow("reply in capitals")
            << pingHeader().toUpper() + reply.toUpper() + statistics(1).toUpper() << false;
        // This row and the next show that a reply line counts whatever its case and without a line
        // break.
        QTest::addRow("reply in mixed case") << u"64 Bytes From 8.8.8.8: icmp_seq=1\n"_s << false;
        QTest::addRow("reply line alone, no line break") << u"64 bytes from 8.8.8.8"_s << false;
        QTest::addRow("unknown host") << u"ping: dns.google: Name or service not known\n"_s << true;
        QTest::addRow("name lookup failing") << u"ping: dns.google: Temporary failure in name resolution\n"_s << true;
        // addRow takes a printf-style format, so "%%" names the row "100% packet loss".
        QTest::addRow("100%% packet loss") << pingHeader() + statistics(0) << true;
        QTest::addRow("host unreachable")
            << pingHeader() + u"From 192.168.1.1 icmp_seq=1 Destination Host Unreachable\n"_s + statistics(0) << true;
        QTest::addRow("network unreachable") << u"ping: connect: Network is unreachable\n"_s << true;
        QTest::addRow("stopped before any reply") << pingHeader() << true;
        QTest::addRow("empty output") << QString() << true;
        QTest::addRow("ping could not be started")
            << u"Failed to create process, check the path of the command line."_s << true;
    }

    void warnsOnlyWithoutAReply()
    {
        QFETCH(QString, output);
        QFETCH(bool, warns);

        ScriptedMessageBoxes boxes;
        int runs = 0;
        // The string argument is ignored here. runs shows the command is run exactly once.
        Main::CheckOnline(boxes, [&](const QString&) {
            ++runs;
            return output;
        });
        QCOMPARE(runs, 1);
        if (warns)
            verifyOneWarning(boxes);
        else
            QCOMPARE(boxes.shown.size(), 0);
    }

    void sendsOneEchoRequestToTheHost()
    {
        QVERIFY(installFakePing(u"reply"_s));
        ScriptedMessageBoxes boxes;
        ScriptedEventQueue events;
        Main::CheckOnline(boxes, events, 60s);
        QCOMPARE(boxes.shown.size(), 0);
        QCOMPARE(loggedPingArguments(), (QStringList{u"-c"_s, u"1"_s, u"-W"_s, u"2"_s, Main::onlineCheckHost()}));
        // The check handed control to the event queue at least once while it waited on the
        // process.
        QVERIFY(events.yields > 0);
    }

    // A name server that never answers keeps ping waiting: the limit ends the check, offline.
    void warnsWhenPingDoesNotFinish()
    {
        QVERIFY(installFakePing(u"hang"_s));
        ScriptedMessageBoxes boxes;
        ScriptedEventQueue events;
        // The fake ping sleeps 30 s, far past this 300 ms limit.
        Main::CheckOnline(boxes, events, 300ms);
        verifyOneWarning(boxes);
    }

    void warnsWhenPingIsMissing()
    {
        ScriptedMessageBoxes boxes;
        ScriptedEventQueue events;
        // No link is installed, so the PATH holds no ping at all. The empty log then confirms that
        // no ping ran.
        Main::CheckOnline(boxes, events, 60s);
        verifyOneWarning(boxes);
        QCOMPARE(loggedPingArguments(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCheckOnline)
#include "tst_checkonline.moc"
