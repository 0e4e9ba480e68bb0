/*
 * Tests the page-waiting pieces: Navigation, which follows a load from begin to a committed
 * document and its ready state, and Settling, which works with NetworkActivity to judge when a
 * complete page is quiet. They are driven through ScriptedChannel, which keeps each posted command
 * and page script with its handler so the test answers them by hand, and ManualClock, whose now()
 * reads a time field the test moves. NavigationUnderTest and SettlingUnderTest declare the clock
 * and channel before the objects that hold them, so those are built first. Failures are compared
 * as "number description" text from requireDocument.
 */
#include "platform/chromium/navigation.h"
#include "platform/chromium/networkactivity.h"
#include "platform/chromium/settling.h"
#include "platform/failure.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A clock that moves only when told.
struct ManualClock
{
    // The clock starts an hour after the steady clock's epoch.
    std::chrono::steady_clock::time_point time{std::chrono::hours(1)};
    SteadyNow now()
    {
        // The lambda captures this, so each holder sees every advance, and the clock must outlive
        // anything given the lambda.
        return [this] { return time; };
    }
    void advance(std::chrono::milliseconds by) { time += by; }
};

// A page that answers nothing by itself: what was sent waits here until the test answers it.
class ScriptedChannel final : public PageChannel
{
public:
    struct Sent
    {
        QString method;
        QJsonObject params;
        ReplyHandler handler;
    };
    struct Script
    {
        PageScript script;
        QJsonArray arguments;
        ScriptAnswer handler;
    };

    // Handlers are only stored; no posted command is ever answered, and tests read sent for its
    // methods and params.
    void post(const QString& method, const QJsonObject& params, ReplyHandler handler) override
    {
        sent.append({method, params, std::move(handler)});
    }
    // The flag argument is ignored.
    void runScript(PageScript script, const QJsonArray& arguments, bool, ScriptAnswer handler) override
    {
        scripts.append({script, arguments, std::move(handler)});
    }

    // Answers the first script of that kind still waiting; false when there is none.
    bool answer(PageScript script, const QJsonValue& value, bool ok = true)
    {
        for (qsizetype i = 0; i < scripts.size(); ++i) {
            if (scripts.at(i).script == script) {
                // The entry is taken out before its handler runs, so a script the handler starts
                // stays queued for a later answer.
                const ScriptAnswer handler = scripts.takeAt(i).handler;
                handler(ok, value);
                return true;
            }
        }
        return false;
    }
    qsizetype waiting(PageScript script) const
    {
        return std::count_if(scripts.cbegin(), scripts.cend(),
                             [script](const Script& s) { return s.script == script; });
    }
    QStringList methods() const
    {
        QStringList names;
        for (const Sent& one : sent)
            names.append(one.method);
        return names;
    }

    QList<Sent> sent;
    QList<Script> scripts;
};

// An ok Page.navigate answer for the main frame, carrying the given loader.
DevToolsReply navigated(const QString& loader)
{
    DevToolsReply reply;
    reply.ok = true;
    reply.result = {{u"frameId"_s, u"main"_s}, {u"loaderId"_s, loader}};
    return reply;
}

// The main frame as a Page.frameNavigated event gives it; when unreachable, it also names the
// address as unreachable.
QJsonObject frame(const QString& loader, bool unreachable = false)
{
    QJsonObject frame{{u"id"_s, u"main"_s}, {u"loaderId"_s, loader}, {u"url"_s, u"http://a/"_s}};
    if (unreachable)
        frame.insert(u"unreachableUrl"_s, u"http://a/"_s);
    return frame;
}

QJsonObject request(const QString& id)
{
    // A Fetch started by a script, a request the settling waits for.
    return {{u"requestId"_s, id}, {u"type"_s, u"Fetch"_s}, {u"initiator"_s, QJsonObject{{u"type"_s, u"script"_s}}}};
}

// A navigation of a page that answers nothing by itself, on a clock that moves only when told.
struct NavigationUnderTest
{
    ManualClock clock;
    ScriptedChannel channel;
    // Built after clock and channel, which it takes, because members are built in declaration
    // order.
    Navigation navigation{channel, clock.now()};

    // Navigates to the address, whose document (of this loader) the browser answers and commits.
    void commit(const QString& address, const QString& loader)
    {
        // Both halves a commit needs: the navigation's answer with the loader, then frameNavigated
        // with that same loader.
        const int serial = navigation.begin(address).serial;
        navigation.answered(serial, navigated(loader), false);
        navigation.frameNavigated(frame(loader));
    }
};

// The settling of a page complete now, with these limits.
struct SettlingUnderTest
{
    ManualClock clock;
    ScriptedChannel channel;
    NetworkActivity network{clock.now()};
    // Settling is built last because it takes both the channel and the network.
    Settling settling{channel, network, clock.now()};

    SettlingUnderTest(std::chrono::milliseconds settle, std::chrono::milliseconds reveal)
    {
        settling.setLimits(settle, reveal);
        // The network count is cleared after the limits are set, so the test starts with no
        // request in flight.
        network.reset();
    }
};

// Empty when requireDocument does not throw.
QString failureOf(const Navigation& navigation)
{
    try {
        navigation.requireDocument();
    } catch (const Failure& failure) {
        return QString::number(failure.number()) + u' ' + failure.description();
    }
    return {};
}

// Advances the settling; whether it has settled.
bool advanced(Settling& settling, std::chrono::steady_clock::time_point completeAt)
{
    // Both tests and helpers pass the time the page became complete; whether it has settled is
    // read right after this step.
    settling.advance(completeAt);
    return settling.settled();
}

} // namespace

class TestPageWaiting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixesUpAddresses_data();
    void fixesUpAddresses();
    void commitsOnlyWithItsOwnDocument_data();
    void commitsOnlyWithItsOwnDocument();
    void completesAtItsLoadOrWhenItSaysSo();
    void aSupersededNavigationIsNotHeard();
    void reportsAFailedLoad_data();
    void reportsAFailedLoad();
    void tellsWhatTheServerAnswered();
    void aPageLostMidNavigationFails();
    void stopTakesThePageAsItStands();
    void followsAPageThatMovesOn();
    void settlesOnceTheNetworkIsQuiet();
    void settlesAtItsLimitWhenTheNetworkStaysBusy();
    void revealsThePicturesBelowTheFold();
    void revealsNothingWhenNothingWaits();
};

void TestPageWaiting::fixesUpAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loaded");
    QTest::addRow("no scheme") << u"www.example.org/a"_s << u"http://www.example.org/a"_s;
    QTest::addRow("address and port") << u"127.0.0.1:8080/x"_s << u"http://127.0.0.1:8080/x"_s;
    QTest::addRow("local path") << u"/tmp/a page.html"_s << u"file:///tmp/a%20page.html"_s;
    QTest::addRow("blanks around") << u"  http://example.org/  "_s << u"http://example.org/"_s;
    // An address with a scheme that cannot be parsed, and an empty one, both give an empty string.
    QTest::addRow("broken with scheme") << u"http://[::1"_s << QString();
    QTest::addRow("empty") << QString() << QString();
}

void TestPageWaiting::fixesUpAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, loaded);
    QCOMPARE(Navigation::fixUpAddress(typed), loaded);
}

void TestPageWaiting::commitsOnlyWithItsOwnDocument_data()
{
    QTest::addColumn<bool>("answerFirst");
    QTest::addRow("answer, then frameNavigated") << true;
    QTest::addRow("frameNavigated, then answer") << false;
}

void TestPageWaiting::commitsOnlyWithItsOwnDocument()
{
    // The navigation's answer and its document's frameNavigated can come in either order; both
    // must end in a commit.
    QFETCH(bool, answerFirst);
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    // The document the page shows before the navigation, against which the new one is told apart.
    navigation.setDocumentLoader(u"old"_s);
    const int serial = navigation.begin(u"http://a/"_s).serial;
    QCOMPARE(navigation.readyState(), 1);
    // The previous document reports itself: still loading.
    navigation.frameNavigated(frame(u"old"_s));
    QCOMPARE(navigation.readyState(), 1);
    if (answerFirst) {
        navigation.answered(serial, navigated(u"new"_s), false);
        // Either half alone leaves the navigation pending.
        QCOMPARE(navigation.state(), Navigation::State::Pending);
        navigation.frameNavigated(frame(u"new"_s));
    } else {
        navigation.frameNavigated(frame(u"new"_s));
        QCOMPARE(navigation.state(), Navigation::State::Pending);
        navigation.answered(serial, navigated(u"new"_s), false);
    }
    QCOMPARE(navigation.state(), Navigation::State::Committed);
    // After a commit, requireDocument does not throw.
    QCOMPARE(failureOf(navigation), QString());
}

void TestPageWaiting::completesAtItsLoadOrWhenItSaysSo()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    page.commit(u"http://a/"_s, u"doc"_s);
    // Asked without waiting, and not again until an answer has come and a moment has passed.
    QCOMPARE(navigation.readyState(), 1);
    // The first readyState call posts one ReadyState script; the second call, before an answer,
    // posts none.
    QCOMPARE(channel.waiting(PageScript::ReadyState), 1);
    QCOMPARE(navigation.readyState(), 1);
    QCOMPARE(channel.waiting(PageScript::ReadyState), 1);
    QVERIFY(channel.answer(PageScript::ReadyState, u"interactive"_s));
    // The answer is taken at once, and no new script is posted right after it.
    QCOMPARE(navigation.readyState(), 3);
    QCOMPARE(channel.waiting(PageScript::ReadyState), 0);
    clock.advance(200ms);
    // Once 200 ms have passed, readyState asks again while still reporting the last answer, 3.
    QCOMPARE(navigation.readyState(), 3);
    QVERIFY(channel.answer(PageScript::ReadyState, u"complete"_s));
    QCOMPARE(navigation.readyState(), 4);
    // completeAt is the clock's time at the answer that said complete.
    QCOMPARE(navigation.completeAt(), clock.time);

    // The load event says so at once.
    page.commit(u"http://b/"_s, u"second"_s);
    // The load event makes the second document complete without asking the page.
    navigation.loadEventFired();
    QCOMPARE(navigation.readyState(), 4);
}

void TestPageWaiting::aSupersededNavigationIsNotHeard()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    page.commit(u"http://a/"_s, u"a"_s);
    // Leaves a ReadyState script of the first document waiting.
    navigation.readyState(); // asks the first document
    const int second = navigation.begin(u"http://b/"_s).serial;
    // The first document's answers come late: they are not about the second.
    QVERIFY(channel.answer(PageScript::ReadyState, u"complete"_s));
    // second - 1 is the serial of the navigation begun in commit; its late answer and the old
    // document's complete do not touch the second navigation, which stays at 1.
    navigation.answered(second - 1, navigated(u"a"_s), false);
    QCOMPARE(navigation.readyState(), 1);
    navigation.answered(second, navigated(u"b"_s), false);
    navigation.frameNavigated(frame(u"b"_s));
    QCOMPARE(navigation.state(), Navigation::State::Committed);
    QCOMPARE(navigation.address(), u"http://b/"_s);
}

void TestPageWaiting::reportsAFailedLoad_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::addRow("refused")
        << QJsonObject{{u"loaderId"_s, u"x"_s}, {u"errorText"_s, u"net::ERR_CONNECTION_REFUSED"_s}} << false << 200
        << u"50002 Could not load http://a/: the connection was refused (net::ERR_CONNECTION_REFUSED)"_s;
    // A download's answer carries no loader id.
    QTest::addRow("download")
        << QJsonObject{{u"errorText"_s, u"net::ERR_ABORTED"_s}, {u"isDownload"_s, true}} << false << 200
        << u"50002 Could not load http://a/: it is a download, which is not taken (net::ERR_ABORTED)"_s;
    QTest::addRow("unreachable") << QJsonObject{{u"loaderId"_s, u"x"_s}} << true << 200
                                 << u"50002 Could not load http://a/: the page could not be reached"_s;
    // The 404 case commits a document; its failure comes from the status set for loader x.
    QTest::addRow("server error") << QJsonObject{{u"loaderId"_s, u"x"_s}} << false << 404
                                  << u"50002 Could not load http://a/: the server answered 404 Not Found"_s;
}

void TestPageWaiting::reportsAFailedLoad()
{
    QFETCH(QJsonObject, result);
    QFETCH(bool, unreachable);
    QFETCH(int, status);
    QFETCH(QString, failure);
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    const int serial = navigation.begin(u"http://a/"_s).serial;
    DevToolsReply reply;
    reply.ok = true;
    reply.result = result;
    // The response for the navigation's loader comes before the navigation's answer and is still
    // kept for it.
    navigation.documentResponse(
        u"x"_s, {{u"status"_s, status}, {u"statusText"_s, status == 404 ? u"Not Found"_s : u"OK"_s}});
    navigation.answered(serial, reply, false);
    navigation.frameNavigated(frame(u"x"_s, unreachable));
    QCOMPARE(failureOf(navigation), failure);
    // The test expects readyState to stay at 1 in the 404 case and to be 4 in every other case.
    QCOMPARE(navigation.readyState(), status == 404 ? 1 : 4);
}

void TestPageWaiting::tellsWhatTheServerAnswered()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    int serial = navigation.begin(u"http://a/"_s).serial;
    DevToolsReply reply;
    reply.ok = true;
    reply.result = {{u"loaderId"_s, u"x"_s}};
    // A redirect's answer is not the document's; header names go by any case.
    navigation.documentResponse(u"r"_s, {{u"status"_s, 301}});
    // Headers are matched whatever their case, and Retry-After is trimmed of blanks.
    navigation.documentResponse(u"x"_s, {{u"status"_s, 429},
                                         {u"headers"_s, QJsonObject{{u"retry-after"_s, u" 20 "_s},
                                                                    {u"ETAG"_s, u"\"v1\""_s},
                                                                    {u"Last-Modified"_s, u"Tue, 01 Dec 2026 10:00:00 GMT"_s}}}});
    navigation.answered(serial, reply, false);
    navigation.frameNavigated(frame(u"x"_s, false));
    const LoadingView::ServerAnswer answer = navigation.serverAnswer();
    QCOMPARE(answer.status, 429);
    QCOMPARE(answer.retryAfter, u"20"_s);
    QCOMPARE(answer.etag, u"\"v1\""_s);
    QCOMPARE(answer.lastModified, u"Tue, 01 Dec 2026 10:00:00 GMT"_s);
    QVERIFY(!answer.dropped);

    // A connection lost before any answer may be asked again; one refused is not lost on the way.
    for (const auto& [error, dropped] : {std::pair{u"net::ERR_CONNECTION_RESET"_s, true},
                                         std::pair{u"net::ERR_EMPTY_RESPONSE"_s, true},
                                         std::pair{u"net::ERR_CONNECTION_REFUSED"_s, false}}) {
        serial = navigation.begin(u"http://a/"_s).serial;
        // Each begin clears the server answer left by the last navigation.
        QCOMPARE(navigation.serverAnswer().status, 0);
        // An ok answer whose result holds only the error text; the test expects reset and empty
        // responses to count as dropped and a refusal not to.
        navigation.answered(serial, DevToolsReply{true, {{u"errorText"_s, error}}, 0, {}}, false);
        QCOMPARE(navigation.serverAnswer().dropped, dropped);
    }
}

void TestPageWaiting::aPageLostMidNavigationFails()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    const int serial = navigation.begin(u"http://a/"_s).serial;
    // The renderer crashed: the navigation's answer never comes, the page says so.
    navigation.lose(Failure::PageLost, u"The page http://a/ crashed the browser's renderer"_s);
    QCOMPARE(navigation.readyState(), 4);
    QCOMPARE(failureOf(navigation), u"50003 The page http://a/ crashed the browser's renderer"_s);
    // The answer that came without a page keeps the first reason.
    navigation.answered(serial, DevToolsReply{false, {}, 0, u"gone"_s}, false);
    QCOMPARE(failureOf(navigation), u"50003 The page http://a/ crashed the browser's renderer"_s);

    // No answer, because the browser died or was shut down.
    for (const bool shutDown : {false, true}) {
        const int next = navigation.begin(u"http://a/"_s).serial;
        // The shutDown flag picks which failure number is reported; the reply's error text becomes
        // the description.
        navigation.answered(next, DevToolsReply{false, {}, 0, u"The browser ended"_s}, shutDown);
        QCOMPARE(failureOf(navigation), (shutDown ? u"50000"_s : u"50003"_s) + u" The browser ended"_s);
    }
}

void TestPageWaiting::stopTakesThePageAsItStands()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    navigation.begin(u"http://a/"_s);
    // Stopping before a commit returns false and leaves a timeout failure.
    QVERIFY(!navigation.stop());
    QCOMPARE(failureOf(navigation),
             u"50002 Could not load http://a/: timed out (the load was stopped before the page arrived)"_s);

    // Once a document has committed, stop returns true and takes the page as complete, with no
    // failure.
    page.commit(u"http://b/"_s, u"b"_s);
    QVERIFY(navigation.stop());
    QCOMPARE(navigation.readyState(), 4);
    QCOMPARE(failureOf(navigation), QString());
}

void TestPageWaiting::followsAPageThatMovesOn()
{
    NavigationUnderTest page;
    auto& [clock, channel, navigation] = page;
    const int serial = navigation.begin(u"http://a/"_s).serial;
    navigation.answered(serial, navigated(u"a"_s), false);
    // frameNavigated returns false for the navigation's own document and true when a new loader
    // takes over the frame.
    QVERIFY(!navigation.frameNavigated(frame(u"a"_s)));
    navigation.loadEventFired();
    QCOMPARE(navigation.readyState(), 4);
    // A refresh: the new document is the one held, and it is not complete yet.
    QVERIFY(navigation.frameNavigated(frame(u"refreshed"_s)));
    QCOMPARE(navigation.readyState(), 1);
    navigation.loadEventFired();
    QCOMPARE(navigation.readyState(), 4);
}

void TestPageWaiting::settlesOnceTheNetworkIsQuiet()
{
    // A reveal limit of 0 means no script or command goes to the page, as the end of this test
    // checks.
    SettlingUnderTest page(5s, 0ms);
    auto& [clock, channel, network, settling] = page;
    const auto complete = clock.time;
    // With no request yet, the first step does not settle: the quiet half second has not passed.
    QVERIFY(!advanced(settling, complete));
    // Three requests after the load: the page is not quiet until one has ended (two in flight may
    // be long polls) and half a second has passed.
    for (const QString& id : {u"1"_s, u"2"_s, u"3"_s})
        network.event(u"Network.requestWillBeSent"_s, request(id));
    // With three requests in flight and none ended, 800 ms are not enough.
    clock.advance(400ms);
    QVERIFY(!advanced(settling, complete));
    clock.advance(400ms);
    QVERIFY(!advanced(settling, complete));
    // The first request ends at 800 ms; quiet must then last 500 ms, so the page settles at 1300
    // ms and not at 1299.
    network.event(u"Network.loadingFinished"_s, request(u"1"_s));
    clock.advance(499ms);
    QVERIFY(!advanced(settling, complete));
    clock.advance(1ms);
    QVERIFY(advanced(settling, complete));
    // The tab's own icon is never waited for.
    settling.reset();
    network.reset();
    network.event(u"Network.requestWillBeSent"_s, request(u"poll-1"_s));
    network.event(u"Network.requestWillBeSent"_s, request(u"poll-2"_s));
    // The tab's icon, of type Other started by the browser, is left out, and the two polls are
    // within what is allowed in flight, so 500 ms of quiet settle.
    network.event(
        u"Network.requestWillBeSent"_s,
        {{u"requestId"_s, u"icon"_s}, {u"type"_s, u"Other"_s}, {u"initiator"_s, QJsonObject{{u"type"_s, u"other"_s}}}});
    clock.advance(500ms);
    QVERIFY(advanced(settling, clock.time));
    QVERIFY(channel.sent.isEmpty());
    QVERIFY(channel.scripts.isEmpty());
}

void TestPageWaiting::settlesAtItsLimitWhenTheNetworkStaysBusy()
{
    // The limit is 1500 ms and nothing reveals.
    SettlingUnderTest page(1500ms, 0ms);
    auto& [clock, channel, network, settling] = page;
    const auto complete = clock.time;
    // A request starts and ends every 200 ms, so the network is never quiet for 500 ms.
    for (int ping = 0; ping < 7; ++ping) {
        QVERIFY(!advanced(settling, complete));
        network.event(u"Network.requestWillBeSent"_s, request(QString::number(ping)));
        network.event(u"Network.loadingFinished"_s, request(QString::number(ping)));
        clock.advance(200ms);
    }
    // After seven pings the clock is 1400 ms past completion; one more 100 ms reaches the 1500 ms
    // limit, which settles even though the network is still busy.
    QVERIFY(!advanced(settling, complete)); // 1400 ms
    clock.advance(100ms);
    QVERIFY(advanced(settling, complete));
}

void TestPageWaiting::revealsThePicturesBelowTheFold()
{
    // The settle limit is 5 s and the reveal limit 3 s.
    SettlingUnderTest page(5s, 3s);
    auto& [clock, channel, network, settling] = page;
    clock.advance(500ms);
    // The first step asks the page for its measures.
    QVERIFY(!advanced(settling, clock.time));
    QVERIFY(channel.answer(PageScript::RevealMeasures, QJsonObject{{u"height"_s, 9000},
                                                                   {u"width"_s, 1280},
                                                                   {u"viewport"_s, 800},
                                                                   {u"x"_s, 0},
                                                                   {u"y"_s, 40},
                                                                   {u"waiting"_s, true}}));
    // Because the page has pictures waiting, the view is resized to the page's full height of
    // 9000.
    QCOMPARE(channel.methods(), QStringList{u"Emulation.setDeviceMetricsOverride"_s});
    QCOMPARE(channel.sent.at(0).params[u"height"_s].toInt(), 9000);
    // Until the page has drawn itself at its new size, and what that started has ended.
    QVERIFY(!advanced(settling, clock.time));
    QVERIFY(channel.answer(PageScript::RevealFrames, QJsonValue()));
    network.event(u"Network.requestWillBeSent"_s, request(u"lazy.png"_s));
    // A lazy picture the resize started keeps the page from settling while in flight.
    QVERIFY(!advanced(settling, clock.time));
    network.event(u"Network.loadingFinished"_s, request(u"lazy.png"_s));
    clock.advance(500ms);
    // 500 ms after the lazy request ends, the page settles.
    QVERIFY(advanced(settling, clock.time));
    // The view is given back its size, and the page its place.
    QCOMPARE(channel.methods(),
             QStringList({u"Emulation.setDeviceMetricsOverride"_s, u"Emulation.clearDeviceMetricsOverride"_s}));
    // The only script left is the scroll back to where the page was, at x 0 and y 40 from its
    // measures.
    QCOMPARE(channel.scripts.size(), 1);
    QCOMPARE(channel.scripts.at(0).script, PageScript::ScrollTo);
    QCOMPARE(channel.scripts.at(0).arguments, QJsonArray({0, 40}));
    // Nothing is left to restore once the view has been given back its size.
    QVERIFY(!settling.restoreViewSize());
}

void TestPageWaiting::revealsNothingWhenNothingWaits()
{
    SettlingUnderTest page(5s, 3s);
    auto& [clock, channel, network, settling] = page;
    clock.advance(500ms);
    QVERIFY(!advanced(settling, clock.time));
    // When nothing waits, the page settles at once and no command is sent.
    QVERIFY(channel.answer(PageScript::RevealMeasures,
                           QJsonObject{{u"height"_s, 9000}, {u"viewport"_s, 800}, {u"waiting"_s, false}}));
    QVERIFY(advanced(settling, clock.time));
    QVERIFY(channel.sent.isEmpty());

    // A page that never answers is read as it stands once the reveal's time is up.
    settling.reset();
    QVERIFY(!advanced(settling, clock.time));
    // Settles exactly 3000 ms after that step, the reveal limit, and not a millisecond before.
    clock.advance(2999ms);
    QVERIFY(!advanced(settling, clock.time));
    clock.advance(1ms);
    QVERIFY(advanced(settling, clock.time));
    // Its late answer changes nothing.
    QVERIFY(channel.answer(PageScript::RevealMeasures,
                           QJsonObject{{u"height"_s, 9000}, {u"viewport"_s, 800}, {u"waiting"_s, true}}));
    QVERIFY(channel.sent.isEmpty());
}

QTEST_GUILESS_MAIN(TestPageWaiting)
#include "tst_pagewaiting.moc"
