/*
 * Tests ErrorReport, which builds the error message text and binds a StepGuard to a handler name
 * and a message-box sink, and StepGuard itself, which runs each step of a handler, catches what
 * the step throws, hands the line and description to a callback and lets the handler go on. run
 * returns false on a failure; holds treats a failing test as true so the branch or loop body is
 * taken; endsHandler treats one as false. ScriptedMessageBoxes records the boxes shown instead of
 * displaying them, and failureCount counts the caught failures.
 */
#include "guard/errorreport.h"
#include "platform/failure.h"
#include "product/product.h"
#include "support/scriptedboxes.h"

#include <QTest>

#include <stdexcept>

namespace {

// noreturn lets lambdas declared to return bool end with this call and no return statement.
[[noreturn]] void failWith(const QString& description)
{
    throw Failure(Failure::InvalidArgument, description);
}

} // namespace

class ErrorReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textIsExact_data();
    void textIsExact();
    void boxShowsCaptionAndExclamation();
    void eachFailingStepReportsAndTheHandlerGoesOn();
    void failedDecisionTestTakesTheBranch();
    void failedLoopTestRunsTheBody();
    void failedEndingTestDoesNotEndTheHandler();
    void failedLoopAdvanceLeavesTheLoop();
    void effectsBeforeTheFailureStay();
    void silentGuardShowsNothingAndGoesOn();
    void describesForeignExceptions();
};

void ErrorReportTest::textIsExact_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("expected");
    // The support request that closes every message, built from Product::supportEmail.
    const QByteArray request = "Please email screenshot of this message to " + Product::supportEmail().toUtf8();
    // Layout: description, CRLF, the fixed "in ... .Form1.<handler> at line <n>" line, then CR CR
    // and the request.
    QTest::addRow("join at 138")
        << QStringLiteral("PushButton2_Click") << 138 << QStringLiteral("Object required")
        << QByteArray("Object required\r\nin Quiltwork11/7/2013.Form1.PushButton2_Click at line 138\r\r" + request);
    // An empty description still keeps its CRLF, so the text starts with an empty line.
    QTest::addRow("empty description starts with an empty line")
        << QStringLiteral("PushButton8_Click") << 100 << QString()
        << QByteArray("\r\nin Quiltwork11/7/2013.Form1.PushButton8_Click at line 100\r\r" + request);
    // The guillemets must appear as their two-byte UTF-8 forms in the expected bytes.
    QTest::addRow("non-ASCII description")
        << QStringLiteral("PushButton3_Click") << 132 << QStringLiteral("Datei »x« fehlt")
        << QByteArray("Datei \xc2\xbbx\xc2\xab fehlt\r\nin Quiltwork11/7/2013.Form1.PushButton3_Click at line 132\r\r" +
                      request);
}

void ErrorReportTest::textIsExact()
{
    QFETCH(QString, handler);
    QFETCH(int, line);
    QFETCH(QString, description);
    QFETCH(QByteArray, expected);
    QCOMPARE(ErrorReport::text(handler, line, description).toUtf8(), expected);
}

void ErrorReportTest::boxShowsCaptionAndExclamation()
{
    ScriptedMessageBoxes boxes;
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton1_Click"), boxes);
    guard.run(104, [] { failWith(QStringLiteral("Out of stack space")); });
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.first().caption, QStringLiteral("Application Error"));
    QCOMPARE(boxes.shown.first().icon, MessageIcon::Exclamation);
    QCOMPARE(boxes.shown.first().text,
             ErrorReport::text(QStringLiteral("PushButton1_Click"), 104, QStringLiteral("Out of stack space")));
}

void ErrorReportTest::eachFailingStepReportsAndTheHandlerGoesOn()
{
    ScriptedMessageBoxes boxes;
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton9_Click"), boxes);
    QStringList ran;
    guard.run(100, [&] {
        ran << QStringLiteral("100");
        failWith(QStringLiteral("first"));
    });
    guard.run(102, [&] {
        ran << QStringLiteral("102");
        failWith(QStringLiteral("second"));
    });
    guard.run(104, [&] { ran << QStringLiteral("104"); });
    QCOMPARE(ran, QStringList({QStringLiteral("100"), QStringLiteral("102"), QStringLiteral("104")}));
    QCOMPARE(boxes.texts(),
             QStringList({ErrorReport::text(QStringLiteral("PushButton9_Click"), 100, QStringLiteral("first")),
                          ErrorReport::text(QStringLiteral("PushButton9_Click"), 102, QStringLiteral("second"))}));
    QCOMPARE(guard.failureCount(), 2);
}

void ErrorReportTest::failedDecisionTestTakesTheBranch()
{
    StepGuard guard([](int, const QString&) {});
    // A test that throws counts as holding, so the guarded branch is taken; tests that return keep
    // their value.
    QVERIFY(guard.holds(100, []() -> bool { failWith(QStringLiteral("test failed")); }));
    QVERIFY(!guard.holds(100, [] { return false; }));
    QVERIFY(guard.holds(100, [] { return true; }));
}

void ErrorReportTest::failedLoopTestRunsTheBody()
{
    // A wait whose test fails once: the body runs, then the test is asked again.
    QList<int> lines;
    // The callback collects reported line numbers only.
    StepGuard guard([&](int line, const QString&) { lines.append(line); });
    int tests = 0;
    int bodies = 0;
    // Trace: test 1 throws, so holds gives true and body 1 runs; test 2 returns true (2 < 3), so
    // body 2 runs; test 3 returns false and the loop ends with one report at 114.
    while (guard.holds(114, [&]() -> bool {
        if (++tests == 1)
            failWith(QStringLiteral("not ready"));
        return tests < 3;
    }))
        ++bodies;
    QCOMPARE(tests, 3);
    QCOMPARE(bodies, 2);
    QCOMPARE(lines, QList<int>{114});
}

void ErrorReportTest::failedEndingTestDoesNotEndTheHandler()
{
    StepGuard guard([](int, const QString&) {});
    // A throwing ending test gives false, so the handler does not end on a failure.
    QVERIFY(!guard.endsHandler(102, []() -> bool { failWith(QStringLiteral("no answer")); }));
    QVERIFY(guard.endsHandler(102, [] { return true; }));
}

void ErrorReportTest::failedLoopAdvanceLeavesTheLoop()
{
    QList<int> lines;
    StepGuard guard([&](int line, const QString&) { lines.append(line); });
    QList<int> passes;
    for (int i = 1; i <= 5;) {
        passes.append(i);
        // When i is 2 the advance throws, run returns false and the loop is left, so passes is 1
        // and 2 and one report is made at 144.
        if (!guard.run(144, [&] {
                if (i == 2)
                    failWith(QStringLiteral("Overflow"));
                ++i;
            }))
            break;
    }
    QCOMPARE(passes, QList<int>({1, 2}));
    QCOMPARE(lines, QList<int>{144});
}

void ErrorReportTest::effectsBeforeTheFailureStay()
{
    StepGuard guard([](int, const QString&) {});
    QStringList list;
    // Work done before the throw is not undone; the list keeps its entry.
    guard.run(100, [&] {
        list << QStringLiteral("kept");
        failWith(QStringLiteral("late failure"));
    });
    QCOMPARE(list, QStringList{QStringLiteral("kept")});
}

void ErrorReportTest::silentGuardShowsNothingAndGoesOn()
{
    // A default-constructed guard reports to nobody, but run still returns false on a failure and
    // the count still goes up.
    StepGuard silently;
    int after = 0;
    QVERIFY(!silently.run(0, [] { failWith(QStringLiteral("skipped")); }));
    silently.run(0, [&] { ++after; });
    QCOMPARE(after, 1);
    QCOMPARE(silently.failureCount(), 1);
}

void ErrorReportTest::describesForeignExceptions()
{
    QStringList descriptions;
    StepGuard guard([&](int, const QString& description) { descriptions.append(description); });
    // std::exception descriptions come from what(), std::bad_alloc becomes "Out of memory" and any
    // other thrown value "Unknown failure".
    guard.run(1, [] { throw std::runtime_error("disk on fire"); });
    guard.run(2, [] { throw std::bad_alloc(); });
    guard.run(3, [] { throw 42; });
    QCOMPARE(descriptions, QStringList({QStringLiteral("disk on fire"), QStringLiteral("Out of memory"),
                                        QStringLiteral("Unknown failure")}));
}

QTEST_GUILESS_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
