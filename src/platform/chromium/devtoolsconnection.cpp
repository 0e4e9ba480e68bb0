/*
 * Carries DevTools commands to the browser over a pipe of NUL-terminated JSON and hands back the
 * answers and events. send() appends each command to m_output and writes as much as the
 * non-blocking pipe takes. The rest goes out when a wait's poll sees the pipe writable, or through
 * the write notifier. readInput() feeds the bytes it reads to the framer and passes each complete
 * message to dispatch(). dispatch() matches answers to m_pending by id and hands events to the
 * listener registered for their session. Blocking calls go through waitUntil(), which polls the
 * descriptors itself; while nothing waits, the socket notifiers drive pump(). close() is the one
 * end state: it drops the notifiers and buffers, answers every pending handler and tells every
 * listener.
 */
#include "platform/chromium/devtoolsconnection.h"

#include "platform/failure.h"
#include "platform/termination.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace {

// One read takes at most 1 MiB; the buffer is allocated at that size on the first read and kept
// afterwards.
constexpr size_t readChunk = 1024 * 1024;
// A call that waits longer than this keeps the window alive while it waits: it paints, and a
// request to close is taken. User input waits until the call is over.
constexpr std::chrono::milliseconds serveEventsAfter{100};
// Once a wait has lasted past serveEventsAfter, its poll slices are cut to this length, so the
// event queue is served about every 50 ms.
constexpr std::chrono::milliseconds serveEventsEvery{50};
// Bounds one round of reading, so a flood of events cannot keep a caller from its own answer's
// deadline check.
constexpr int readsPerRound = 64;

// Formats a duration in seconds for messages: 2500 ms gives "2.5".
QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

// A reply with ok false and errorCode 0, which callers read as "no usable answer" rather than as a
// protocol error.
DevToolsReply noAnswer(const QString& why)
{
    DevToolsReply reply;
    reply.errorMessage = why;
    return reply;
}

} // namespace

// The read notifier is live from the start, so news that arrives while nothing waits still wakes
// the event loop; the notifier itself is the context of its lambda, so the lambda dies with it.
DevToolsConnection::DevToolsConnection(Pipe pipe, std::chrono::milliseconds callTimeout)
    : m_pipe(std::move(pipe)), m_callTimeout(callTimeout)
{
    m_readNotifier = std::make_unique<QSocketNotifier>(m_pipe.readFd, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, m_readNotifier.get(),
                     [this] { inNotifier([this] { pump(); }); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_pipe.writeFd, QSocketNotifier::Write);
    // A pipe is writable nearly all the time, so an enabled write notifier would fire without
    // pause; updateWriteNotifier() turns it on only while unwritten output remains.
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, m_writeNotifier.get(), [this] {
        inNotifier([this] {
            if (flushOutput())
                updateWriteNotifier();
        });
    });
}

// Expected closure (unexpectedly is false); does nothing if the connection already closed.
DevToolsConnection::~DevToolsConnection()
{
    close(QStringLiteral("The browser has been shut down"));
}

void DevToolsConnection::inNotifier(const std::function<void()>& work)
{
    // Only the outermost call clears the flag, so a nested notifier run leaves it set until the
    // outer work returns.
    const bool outer = !m_inNotifier;
    m_inNotifier = true;
    work();
    if (outer)
        m_inNotifier = false;
}

void DevToolsConnection::close(const QString& reason, bool unexpectedly)
{
    // Only the first close counts; its reason is the one later calls fail with.
    if (m_closed)
        return;
    m_closed = true;
    m_closedReason = reason;
    // A notifier may be the very one whose signal is on the stack: then it is deleted once the
    // event loop is back.
    for (auto* notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        if (m_inNotifier)
            notifier->release()->deleteLater();
        else
            notifier->reset();
    }
    // Nothing half-received or unsent survives the close.
    m_framer.clear();
    m_output.clear();
    m_outputDone = 0;
    // The map is moved out before any handler runs, so a handler that posts or calls cannot
    // disturb the loop; clear() puts the moved-from map back into a known empty state.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, call] : pending) {
        if (call.handler)
            call.handler(noAnswer(reason));
    }
    // Moved out for the same reason: a listener that removes itself in connectionClosed() cannot
    // invalidate this loop.
    const auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (DevToolsListener* listener : listeners)
        listener->connectionClosed(reason, unexpectedly);
}

void DevToolsConnection::browserEnded(const QString& reason)
{
    if (m_closed)
        return;
    // The given reason wins; otherwise the pipe owner's whyEnded(), and otherwise a fixed text.
    if (!reason.isEmpty())
        close(reason, true);
    else
        close(m_pipe.whyEnded ? m_pipe.whyEnded() : QStringLiteral("The browser ended unexpectedly"), true);
    // m_onEnded runs only after the close, and at most once, since the check above stops every
    // later call.
    if (m_onEnded)
        m_onEnded();
}

QJsonObject DevToolsConnection::call(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    const DevToolsReply reply = callForReply(method, params, sessionId, m_callTimeout);
    // Only protocol error answers reach this check, because callForReply() already throws when
    // there is no usable answer. Example: "The browser refused Page.navigate: Invalid URL".
    if (!reply.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser refused %1: %2").arg(method, reply.errorMessage));
    return reply.result;
}

DevToolsReply DevToolsConnection::callForReply(const QString& method, const QJsonObject& params,
                                               const QString& sessionId, std::chrono::milliseconds timeout)
{
    if (m_closed)
        throw Failure(Failure::BrowserFailure, m_closedReason);
    std::optional<DevToolsReply> answer;
    // A failed write inside send() closes the connection. Then no handler is registered,
    // waitUntil() returns false at once, and the closed reason is thrown below.
    const int id = send(method, params, sessionId);
    if (!m_closed)
        m_pending[id] = {method, sessionId, [&answer](const DevToolsReply& reply) { answer = reply; }};
    if (!waitUntil([&answer] { return answer.has_value(); }, std::chrono::steady_clock::now() + timeout)) {
        m_pending.erase(id);
        if (!m_closed)
            throw Failure(Failure::BrowserTimeout,
                          QStringLiteral("The browser did not answer within %1 seconds").arg(seconds(timeout)));
    }
    if (!answer) {
        // The connection closed before the answer came, and the handler was dropped with it.
        throw Failure(Failure::BrowserFailure, m_closedReason);
    }
    // Non-ok with code 0 covers a close, an unreadable answer or an ended session: these are
    // thrown. Error answers with a real code go back to the caller.
    if (!answer->ok && answer->errorCode == 0)
        throw Failure(Failure::BrowserFailure, answer->errorMessage);
    // Output still queued after the wait is handed to the write notifier, since nothing polls for
    // it once this returns.
    updateWriteNotifier();
    return *answer;
}

bool DevToolsConnection::waitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    while (!done()) {
        if (m_closed)
            return false;
        // The event loop that would look for a signal is not served here.
        Termination::endIfRequested();
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0)
            return false;
        // Only window-system news that is not user input, and no socket notifier (ours would read
        // the pipe under this very loop): no user-input handler runs inside a wait. A close request
        // may end the program here, or close this connection under this wait.
        std::chrono::milliseconds slice = left;
        // Example: a wait that began 150 ms ago with 900 ms left serves events and then polls for
        // at most 50 ms; one begun 30 ms ago polls for at most 100 ms.
        if (now - started >= serveEventsAfter && QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
            // Serving events may have met the condition or closed the connection; the loop head
            // checks both.
            if (done() || m_closed)
                continue;
            slice = std::min(slice, serveEventsEvery);
        } else {
            slice = std::min(slice, serveEventsAfter);
        }
        // The write end is polled only while output remains; poll ignores a descriptor of -1.
        const bool writing = m_outputDone < m_output.size();
        pollfd fds[3] = {
            {m_pipe.readFd, POLLIN, 0}, {m_pipe.exitFd, POLLIN, 0}, {writing ? m_pipe.writeFd : -1, POLLOUT, 0}};
        // The slice was truncated to whole milliseconds; the extra one keeps poll from waking just
        // short of it.
        const int ready = poll(fds, 3, static_cast<int>(slice.count() + 1));
        // EINTR just loops again; any other poll error ends the browser.
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            browserEnded(QStringLiteral("The browser pipe failed: %1").arg(QString::fromLocal8Bit(strerror(error))));
            continue;
        }
        if (ready <= 0)
            continue;
        // false means the write found the browser gone and closed the connection, so no reading
        // follows.
        if (fds[2].revents != 0 && !flushOutput())
            continue;
        if (fds[0].revents != 0)
            readInput();
        // A readable exit descriptor is only a hint; ended() confirms the exit. The m_closed check
        // covers readInput() having already seen EOF.
        if (fds[1].revents != 0 && !m_closed && m_pipe.ended && m_pipe.ended()) {
            readInput(); // what it said before it went
            browserEnded();
        }
    }
    return true;
}

void DevToolsConnection::post(const QString& method, const QJsonObject& params, const QString& sessionId,
                              ReplyHandler handler)
{
    if (!m_closed) {
        const int id = send(method, params, sessionId);
        // send() may have closed the connection when its write failed.
        if (!m_closed) {
            m_pending[id] = {method, sessionId, std::move(handler)};
            // Nobody polls for a post, so the notifier must carry any output left unsent.
            updateWriteNotifier();
            return;
        }
    }
    // Closed, or the write found the browser gone.
    if (handler)
        handler(noAnswer(m_closedReason));
}

int DevToolsConnection::send(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    // Ids start at 1 and only increase.
    const int id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);
    // Output that has been fully written is dropped before the new message is appended.
    if (m_outputDone > 0 && m_outputDone == m_output.size()) {
        m_output.resize(0);
        m_outputDone = 0;
    }
    m_output += QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The NUL terminator is what frames the message for the browser.
    m_output += '\0';
    flushOutput();
    return id;
}

// Returns false only when the connection is closed, either before the call or by a failed write. A
// full pipe (EAGAIN) returns true and keeps the unsent rest.
bool DevToolsConnection::flushOutput()
{
    while (!m_closed && m_outputDone < m_output.size()) {
        const ssize_t written = write(m_pipe.writeFd, m_output.constData() + m_outputDone,
                                      static_cast<size_t>(m_output.size() - m_outputDone));
        if (written > 0) {
            m_outputDone += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            // A zero-byte write or any other error is taken as the browser having gone.
            browserEnded();
            return false;
        }
    }
    if (m_closed)
        return false;
    m_output.resize(0);
    m_outputDone = 0;
    return true;
}

void DevToolsConnection::updateWriteNotifier()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_outputDone < m_output.size());
}

// Returns false once the connection is closed. A round makes at most 64 reads of up to 1 MiB; data
// left after that is read in the next round of poll or the notifier.
bool DevToolsConnection::readInput()
{
    if (m_readBuffer.empty())
        m_readBuffer.resize(readChunk);
    for (int round = 0; round < readsPerRound; ++round) {
        if (m_closed)
            return false;
        const ssize_t got = read(m_pipe.readFd, m_readBuffer.data(), m_readBuffer.size());
        if (got > 0) {
            m_framer.append(m_readBuffer.data(), got);
            QByteArray message;
            while (m_framer.takeMessage(message)) {
                dispatch(message);
                // A handler may have closed the connection, and close() cleared the framer, so
                // reading stops here.
                if (m_closed)
                    return false;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            // EOF: the browser has gone.
            browserEnded();
            return false;
        }
    }
    return true;
}

void DevToolsConnection::dispatch(const QByteArray& message)
{
    // News read inside a blocking call would not wake a waiting event loop by itself: a view's state
    // may have changed, so whoever waits on it looks again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(message, &error).object();
    if (error.error != QJsonParseError::NoError) {
        // An answer that cannot be read still ends its call, at once, saying so: the browser writes
        // the id first.
        static const QRegularExpression answerId(QStringLiteral("^\\s*\\{\\s*\"id\"\\s*:\\s*(\\d+)"));
        // Only the first 40 bytes are searched. Example: a broken `{"id":17,"result":…` still
        // answers call 17 with a "could not be read" reply.
        const QRegularExpressionMatch id = answerId.match(QString::fromLatin1(message.left(40)));
        const auto found = id.hasMatch() ? m_pending.find(id.captured(1).toInt()) : m_pending.end();
        if (found == m_pending.end())
            return; // an event, of no call
        // Moved out and erased before the handler runs, so the handler may post, call or close.
        const PendingCall call = std::move(found->second);
        m_pending.erase(found);
        if (call.handler)
            call.handler(noAnswer(QStringLiteral("The browser's answer to %1 could not be read: %2 at byte %3")
                                      .arg(call.method, error.errorString())
                                      .arg(error.offset)));
        return;
    }
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isUndefined()) {
        const auto found = m_pending.find(id.toInt());
        if (found == m_pending.end())
            return; // the answer to a call that gave up waiting, or to a session that is gone
        const ReplyHandler handler = std::move(found->second.handler);
        m_pending.erase(found);
        DevToolsReply reply;
        const QJsonValue failure = object.value(QStringLiteral("error"));
        if (failure.isObject()) {
            // A missing code becomes -1, and so does a code of 0: 0 must keep meaning "no usable
            // answer", or this error answer would be thrown instead of returned.
            reply.errorCode = failure[QStringLiteral("code")].toInt(-1);
            if (reply.errorCode == 0)
                reply.errorCode = -1;
            reply.errorMessage = failure[QStringLiteral("message")].toString();
        } else {
            reply.ok = true;
            reply.result = object.value(QStringLiteral("result")).toObject();
        }
        if (handler)
            handler(reply);
        return;
    }

    const QString method = object.value(QStringLiteral("method")).toString();
    const QJsonObject params = object.value(QStringLiteral("params")).toObject();
    const QString sessionId = object.value(QStringLiteral("sessionId")).toString();
    // Session events go only to that session's listener; an event with no listener is dropped.
    if (!sessionId.isEmpty()) {
        if (DevToolsListener* listener = m_listeners.value(sessionId))
            listener->event(method, params);
        return;
    }
    if (method == QLatin1String("Target.detachedFromTarget")) {
        // The detached session's listener leaves the map before it is told, so it hears nothing
        // more. The browser's own listener still gets the event below.
        if (DevToolsListener* listener = m_listeners.take(params.value(QStringLiteral("sessionId")).toString()))
            listener->detached();
    }
    // The browser's own events are routed under the empty session key.
    if (DevToolsListener* listener = m_listeners.value(QString()))
        listener->event(method, params);
}

void DevToolsConnection::pump()
{
    if (m_closed)
        return;
    // Queued commands go out before reading, so their answers can follow.
    flushOutput();
    readInput();
    // The exit itself is the sure sign: the pipe's EOF can lag behind it.
    if (!m_closed && m_pipe.ended && m_pipe.ended()) {
        readInput();
        browserEnded();
    }
    updateWriteNotifier();
}

void DevToolsConnection::addListener(const QString& sessionId, DevToolsListener* listener)
{
    // A later listener for the same session replaces the earlier one; the pointer is not owned.
    m_listeners.insert(sessionId, listener);
}

void DevToolsConnection::removeListener(const QString& sessionId)
{
    m_listeners.remove(sessionId);
    // The entries stay, so their answers are still matched by id and consumed, but with no handler
    // to hear them.
    for (auto call = m_pending.begin(); call != m_pending.end(); ++call) {
        if (call->second.sessionId == sessionId)
            call->second.handler = {};
    }
}

void DevToolsConnection::endSessionCalls(const QString& sessionId, const QString& reason)
{
    // The empty session is skipped, so the browser's own calls are never ended this way.
    if (sessionId.isEmpty())
        return;
    std::vector<ReplyHandler> ended;
    for (auto call = m_pending.begin(); call != m_pending.end();) {
        if (call->second.sessionId == sessionId) {
            ended.push_back(std::move(call->second.handler));
            call = m_pending.erase(call);
        } else {
            ++call;
        }
    }
    // Handlers run only after every entry has been erased, so they may touch m_pending.
    for (const ReplyHandler& handler : ended) {
        if (handler)
            handler(noAnswer(reason));
    }
}
