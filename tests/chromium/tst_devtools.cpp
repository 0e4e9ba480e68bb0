/*
 * Tests the DevTools connection, the page view and the printer against a browser played by a
 * thread on one end of a Unix socket pair. ScriptedBrowser's serve loop splits the NUL-ended
 * commands it reads, logs each method under a mutex, and writes back the reply its script gives,
 * with the command's id put in place of %1. The code under test gets the other end through
 * connection(). Each test sets a script, drives the real objects, and compares either their
 * results or the failure text that failureOf makes of a thrown Failure.
 */
#include "platform/chromium/chromiumprinter.h"
#include "platform/chromium/chromiumview.h"
#include "platform/chromium/connectionsource.h"
#include "platform/chromium/devtoolsconnection.h"
#include "platform/chromium/messageframer.h"
#include "platform/failure.h"

#include <QJsonDocument>
#include <QMutex>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A browser on the other end of a DevTools pipe, in a thread of its own: it answers each command as
// its script says, with the text of a whole message (in which %1 stands for the command's id), or
// not at all (an empty text). Pages get its connection.
class ScriptedBrowser final : public ConnectionSource
{
public:
    using Script = std::function<QByteArray(const QJsonObject& command)>;

    // The pair's first descriptor is handed to the connection for both reading and writing; the
    // second is the browser's own end, read and written only by serve and write.
    explicit ScriptedBrowser(Script script) : m_script(std::move(script))
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
            qFatal("no socket pair");
        // Only the connection's end is made non-blocking; the browser's end stays blocking, so
        // serve's read waits for data and returns 0 once the destructor shuts the pair down.
        fcntl(m_fds[0], F_SETFL, fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
        m_connection = std::make_shared<DevToolsConnection>(DevToolsConnection::Pipe{m_fds[0], m_fds[0]}, 60s);
        // The thread is started last, after the descriptors and the connection are in place,
        // because serve reads m_fds[1] at once.
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the connection is closed first, then the shutdown of the first end makes
    // the blocked read in serve return 0 so the thread can be joined, and only then are the
    // descriptors closed, so the thread never touches a closed one.
    ~ScriptedBrowser() override
    {
        m_connection->close(u"The scripted browser has gone"_s);
        ::shutdown(m_fds[0], SHUT_RDWR);
        m_thread.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    std::shared_ptr<DevToolsConnection> connection() override { return m_connection; }
    // Always false, whatever state the connection is in.
    bool isShutDown() const override { return false; }

    // Sends an event of the page's session.
    void sendEvent(const QString& method, const QJsonObject& params)
    {
        // The session id matches the one usual gives for Target.attachToTarget, so the event
        // belongs to the page attached through that answer.
        write(QJsonDocument(QJsonObject{{u"method"_s, method}, {u"params"_s, params}, {u"sessionId"_s, u"S"_s}})
                  .toJson(QJsonDocument::Compact));
    }
    // A copy is returned under the mutex because serve appends from its own thread; tests poll
    // this with QTRY until a method shows up.
    QStringList methods() const
    {
        QMutexLocker lock(&m_mutex);
        return m_methods;
    }

    // The answers of a browser with one page whose frame is F and document L.
    static QByteArray usual(const QJsonObject& command)
    {
        // Methods not named here get an empty result, so every command still gets an answer.
        const QString method = command[u"method"_s].toString();
        QJsonObject result;
        if (method == u"Target.createTarget"_s)
            result = {{u"targetId"_s, u"T"_s}};
        else if (method == u"Target.attachToTarget"_s)
            result = {{u"sessionId"_s, u"S"_s}};
        else if (method == u"Page.getFrameTree"_s)
            result = {
                {u"frameTree"_s, QJsonObject{{u"frame"_s, QJsonObject{{u"id"_s, u"F"_s}, {u"loaderId"_s, u"L"_s}}}}}};
        else if (method == u"Page.createIsolatedWorld"_s)
            result = {{u"executionContextId"_s, 7}};
        else if (method == u"Page.navigate"_s)
            result = {{u"frameId"_s, u"F"_s}, {u"loaderId"_s, u"L2"_s}};
        return answer(result);
    }
    static QByteArray answer(const QJsonObject& result)
    {
        // The answer is built with id 0 and that text is then swapped for the placeholder. The
        // compact output has no spaces, so the match holds: {"id":0,"result":{}} becomes
        // {"id":%1,"result":{}}, which serve turns into {"id":12,"result":{}} for command 12.
        return QJsonDocument(QJsonObject{{u"id"_s, 0}, {u"result"_s, result}})
            .toJson(QJsonDocument::Compact)
            .replace("\"id\":0", "\"id\":%1");
    }

private:
    void serve()
    {
        MessageFramer framer;
        char buffer[65536];
        // The loop ends when read returns 0 (the pair was shut down) or fails. A command split
        // across two reads stays in the framer until its NUL arrives.
        for (ssize_t got; (got = ::read(m_fds[1], buffer, sizeof buffer)) > 0;) {
            framer.append(buffer, got);
            QByteArray message;
            while (framer.takeMessage(message)) {
                // A message that is not a JSON object gives an empty object, so its method is
                // logged as an empty string.
                const QJsonObject command = QJsonDocument::fromJson(message).object();
                {
                    QMutexLocker lock(&m_mutex);
                    m_methods.append(command[u"method"_s].toString());
                }
                // The script runs on this thread, so a script that sleeps holds up only the
                // browser's answers, not the test thread.
                const QByteArray reply = m_script(command);
                // An empty reply leaves the command unanswered, which is how scripts make a call
                // wait.
                if (!reply.isEmpty())
                    write(QByteArray(reply).replace("%1", QByteArray::number(command[u"id"_s].toInt())));
            }
        }
    }
    void write(QByteArray message)
    {
        // The NUL ends the message, which is the framing MessageFramer splits on.
        message.append('\0');
        for (qsizetype done = 0; done < message.size();) {
            // MSG_NOSIGNAL makes a peer that has gone give an error return instead of SIGPIPE;
            // short writes are resumed from where they stopped.
            const ssize_t written =
                ::send(m_fds[1], message.constData() + done, size_t(message.size() - done), MSG_NOSIGNAL);
            // On an error or a zero return the rest of the message is dropped without a report.
            if (written <= 0)
                return;
            done += written;
        }
    }

    Script m_script;
    int m_fds[2] = {-1, -1};
    std::shared_ptr<DevToolsConnection> m_connection;
    std::thread m_thread;
    mutable QMutex m_mutex;
    QStringList m_methods;
};

// Returns an empty string when the call returns normally; exceptions other than Failure pass
// through.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return QString::number(failure.number()) + u' ' + failure.description();
    }
    return {};
}

bool isPicturesListing(const QJsonObject& command)
{
    // Each missing key along the chain yields an undefined value, which toBool reads as false, so
    // any command without this shape counts as not a listing.
    return command[u"params"_s][u"arguments"_s][0][u"value"_s][u"pictures"_s].toBool();
}

// What the page script gives for a page of this markup that has nothing else to say.
QJsonObject readOf(const QString& markup)
{
    // All fields a read is expected to carry, holding the given markup and empty, false or fixed
    // values otherwise.
    return {{u"markup"_s, markup},       {u"title"_s, QString()},       {u"addresses"_s, QJsonArray()},
            {u"names"_s, QJsonArray()},  {u"heading"_s, QString()},     {u"language"_s, QString()},
            {u"author"_s, QString()},    {u"asksForPassword"_s, false}, {u"mainContent"_s, u"body"_s},
            {u"blocks"_s, QJsonArray()}, {u"textLength"_s, 1},          {u"references"_s, QJsonArray()},
            {u"contentWords"_s, 1},      {u"readerLeftOutWords"_s, 0}};
}

} // namespace

class TestDevTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anAnswerThatCannotBeReadFailsItsCallAtOnce();
    void picturesWaitNoLongerThanTheirPage();
    void aPrintThatCannotBeWrittenLetsGoOfItsStream();
    void theWindowIsServedWhileAPrintIsAwaited();
};

void TestDevTools::anAnswerThatCannotBeReadFailsItsCallAtOnce()
{
    // The version answer is cut off in the middle of an object; every other method gets the usual
    // answers.
    ScriptedBrowser browser([](const QJsonObject& command) {
        return command[u"method"_s] == u"Browser.getVersion"_s ? QByteArray(R"({"id":%1,"result":{"product":)")
                                                               : ScriptedBrowser::usual(command);
    });
    const std::shared_ptr<DevToolsConnection> connection = browser.connection();
    // Only this call fails, with the parse error put into its description, while the next call on
    // the same connection still gets its answer.
    QCOMPARE(failureOf([&] { connection->call(u"Browser.getVersion"_s); }),
             u"50000 The browser's answer to Browser.getVersion could not be read: unterminated object at byte 28"_s);
    // The connection goes on.
    QCOMPARE(connection->call(u"Target.createTarget"_s)[u"targetId"_s].toString(), u"T"_s);
}

void TestDevTools::picturesWaitNoLongerThanTheirPage()
{
    // The page's time runs out while the browser has not sent the first picture's bytes.
    using Clock = std::chrono::steady_clock;
    // It is static so the script lambda can use it without a capture, and atomic because the
    // script bumps it on the browser's thread while now reads it on the test thread.
    static std::atomic<Clock::rep> ticks{Clock::duration(1h).count()};
    // The view's clock reads the shared tick count, so it moves only when a picture's bytes are
    // asked for.
    const SteadyNow now = [] { return Clock::time_point(Clock::duration(ticks.load())); };
    ScriptedBrowser browser([](const QJsonObject& command) {
        const QString method = command[u"method"_s].toString();
        // The listing call names two pictures; any other function call is taken as the page's
        // read.
        if (method == u"Runtime.callFunctionOn"_s && isPicturesListing(command))
            return ScriptedBrowser::answer(
                {{u"result"_s,
                  QJsonObject{
                      {u"value"_s,
                       QJsonObject{{u"pending"_s, u"t"_s},
                                   {u"pictures"_s, QJsonArray{QJsonObject{{u"address"_s, u"http://a/1.png"_s}},
                                                              QJsonObject{{u"address"_s, u"http://a/2.png"_s}}}}}}}}});
        if (method == u"Runtime.callFunctionOn"_s)
            return ScriptedBrowser::answer({{u"result"_s, QJsonObject{{u"value"_s, readOf(u"<p>a</p>"_s)}}}});
        if (method == u"Page.getResourceTree"_s) {
            QJsonArray resources;
            for (const QString& picture : {u"http://a/1.png"_s, u"http://a/2.png"_s})
                resources.append(QJsonObject{{u"url"_s, picture}, {u"type"_s, u"Image"_s}, {u"contentSize"_s, 10}});
            // Both pictures are listed as Image resources of the frame, each 10 bytes in size.
            return ScriptedBrowser::answer({{u"frameTree"_s, QJsonObject{{u"resources"_s, resources}}}});
        }
        if (method == u"Page.getResourceContent"_s) {
            // Each fetch moves the page's clock on by a second and is never answered, so the first
            // fetch alone outlasts the 100 ms deadline.
            ticks += Clock::duration(1s).count();
            return QByteArray();
        }
        return ScriptedBrowser::usual(command);
    });
    // The deleter does nothing because browser lives on the stack; view is declared after it, so
    // it is destroyed first.
    auto source = std::shared_ptr<ConnectionSource>(&browser, [](ConnectionSource*) {});
    ChromiumView view(source, now);
    view.setLoadOptions({.keepPictures = true});
    view.navigate(u"http://a/"_s);
    // The events are sent only once Page.navigate has reached the browser, so they come after the
    // navigation has begun.
    QTRY_VERIFY(browser.methods().contains(u"Page.navigate"_s));
    // Loader L2 is the one the usual Page.navigate answer gave, so this frame is the navigation's
    // own document.
    browser.sendEvent(u"Page.frameNavigated"_s,
                      {{u"frame"_s, QJsonObject{{u"id"_s, u"F"_s}, {u"loaderId"_s, u"L2"_s}}}});
    browser.sendEvent(u"Page.loadEventFired"_s, {});
    QTRY_COMPARE(view.readyState(), int(LoadingView::Complete));

    // The deadline is 100 ms after the clock's current tick count, before any fetch has moved it.
    view.setDeadline(now() + 100ms);
    QStringList kept;
    const LoadingView::PictureInlining inlining{
        1000, [&kept](const QString& picture, const QString& why) { kept.append(picture + u": "_s + why); }};
    // The read still returns the page's markup even though neither picture's bytes arrive; each
    // picture left out is reported to kept with its reason.
    QCOMPARE(view.read({.pictures = &inlining}).markup, u"<p>a</p>"_s);
    // The first picture fails with the call's own timeout, limited to the time left; by then the
    // clock has moved past the deadline, so the second is given up because the page's time was up.
    QCOMPARE(
        kept,
        QStringList({u"http://a/1.png: its bytes could not be read (The browser did not answer within 0.1 seconds)"_s,
                     u"http://a/2.png: its bytes could not be read (the page's time was up)"_s}));
}

void TestDevTools::aPrintThatCannotBeWrittenLetsGoOfItsStream()
{
    // IO.read always reports more to come, so the stream never ends by itself and only the sink's
    // failure can stop the print.
    ScriptedBrowser browser([](const QJsonObject& command) {
        const QString method = command[u"method"_s].toString();
        if (method == u"Runtime.callFunctionOn"_s)
            return ScriptedBrowser::answer({{u"result"_s, QJsonObject{{u"value"_s, true}}}});
        if (method == u"Page.printToPDF"_s)
            return ScriptedBrowser::answer({{u"stream"_s, u"H"_s}});
        if (method == u"IO.read"_s)
            return ScriptedBrowser::answer({{u"data"_s, u"JVBERi0="_s}, {u"base64Encoded"_s, true}, {u"eof"_s, false}});
        return ScriptedBrowser::usual(command);
    });
    auto source = std::shared_ptr<ConnectionSource>(&browser, [](ConnectionSource*) {});
    ChromiumPrinter printer(source);
    // The sink throws on the first chunk, and printToPdf passes that same Failure on unchanged.
    QCOMPARE(failureOf([&] {
                 printer.printToPdf(u"<p>a</p>"_s, {}, [](QByteArrayView) {
                     throw Failure(Failure::PathAccess, u"Cannot write x.pdf: No space left on device"_s);
                 });
             }),
             u"75 Cannot write x.pdf: No space left on device"_s);
    // Even after a failed write, the printer closes the stream and disables Fetch; QTRY waits
    // because these commands reach the browser's thread some time later.
    QTRY_VERIFY(browser.methods().contains(u"IO.close"_s));
    QTRY_VERIFY(browser.methods().contains(u"Fetch.disable"_s));
}

void TestDevTools::theWindowIsServedWhileAPrintIsAwaited()
{
    // Here the single IO.read reports the end, so the print ends after one chunk.
    ScriptedBrowser browser([](const QJsonObject& command) {
        const QString method = command[u"method"_s].toString();
        if (method == u"Runtime.callFunctionOn"_s)
            return ScriptedBrowser::answer({{u"result"_s, QJsonObject{{u"value"_s, true}}}});
        if (method == u"Page.printToPDF"_s) {
            std::this_thread::sleep_for(500ms); // a long document
            return ScriptedBrowser::answer({{u"stream"_s, u"H"_s}});
        }
        if (method == u"IO.read"_s)
            return ScriptedBrowser::answer({{u"data"_s, u"JVBERi0="_s}, {u"base64Encoded"_s, true}, {u"eof"_s, true}});
        return ScriptedBrowser::usual(command);
    });
    auto source = std::shared_ptr<ConnectionSource>(&browser, [](ConnectionSource*) {});
    ChromiumPrinter printer(source);
    // start only sends the print; finish is what waits for it.
    printer.start(u"<p>a</p>"_s, {});
    // What the window has to do meanwhile (paint, close) is done before the print comes.
    bool served = false;
    // A zero-time timer fires only when the event loop runs, and nothing in this test runs it
    // before finish does.
    QTimer::singleShot(0, [&served] { served = true; });
    QByteArray pdf;
    printer.finish([&pdf](QByteArrayView bytes) { pdf += bytes; });
    // That the timer fired shows finish ran the event loop during the half second the browser held
    // back its answer.
    QVERIFY(served);
    // The PDF is the decoded data of the one IO.read chunk.
    QCOMPARE(pdf, QByteArray("%PDF-"));
}

QTEST_GUILESS_MAIN(TestDevTools)
#include "tst_devtools.moc"
