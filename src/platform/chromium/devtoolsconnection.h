#pragma once

// The DevTools connection to one browser (see DevToolsConnection below: calls matched to their
// answers, events routed by session), with the answers it gives and the listeners it tells.

#include "platform/chromium/messageframer.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

// An answer of the browser to one command.
struct DevToolsReply
{
    bool ok = false;
    QJsonObject result;   // when ok
    int errorCode = 0;    // the protocol's error code; 0 when there is no usable answer
    QString errorMessage; // the protocol's message, or why there is no usable answer
};
using ReplyHandler = std::function<void(const DevToolsReply&)>;

// Hears the events of one session of the connection.
class DevToolsListener
{
public:
    virtual ~DevToolsListener() = default;
    virtual void event(const QString& method, const QJsonObject& params) = 0;
    // The browser detached the session (its target closed).
    virtual void detached() = 0;
    // The connection closed: the browser died (unexpectedly) or was shut down.
    virtual void connectionClosed(const QString& reason, bool unexpectedly) = 0;
};

// One DevTools connection over the browser's pipe (NUL-terminated JSON messages): commands matched
// to their answers by id, each with a deadline, and events routed to the listener of their session.
// It knows no views. A call (or another wait) blocks on the pipe itself (poll with its deadline); one that
// waits longer than a moment serves the event queue without user input meanwhile, so that windows paint and a
// close is taken, while no user-input handler runs nested inside it. News that arrives while nothing
// waits is read through socket notifiers, so that an event-loop wait wakes up for it.
//
// Once closed (by close(), or because the pipe ended or the browser exited) it stays closed: every
// call waiting is answered with the reason, later ones fail with it at once, and the listeners are
// told. It never touches the pipe after that, so its owner may close the descriptors then. Lives
// and is used on one thread.
class DevToolsConnection
{
public:
    struct Pipe
    {
        int readFd = -1;  // non-blocking
        int writeFd = -1; // non-blocking
        // Readable once the browser has exited (or -1); then ended() tells whether it has.
        int exitFd = -1;
        std::function<bool()> ended = {};
        // Why the browser went, once its pipe ended or it exited.
        std::function<QString()> whyEnded = {};
    };

    DevToolsConnection(Pipe pipe, std::chrono::milliseconds callTimeout);
    ~DevToolsConnection();
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    bool isOpen() const { return !m_closed; }
    // Why calls fail now that it is closed.
    const QString& closedReason() const { return m_closedReason; }
    std::chrono::milliseconds callTimeout() const { return m_callTimeout; }
    // Told once, after the connection has closed because the browser went away by itself.
    void setOnBrowserEnded(std::function<void()> onEnded) { m_onEnded = std::move(onEnded); }

    // Sends a command and waits for its answer, at most the call timeout; throws Failure
    // (BrowserFailure, BrowserTimeout) when there is none or it is an error.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {});
    // The same with its own deadline, returning the error answers instead of throwing them.
    DevToolsReply callForReply(const QString& method, const QJsonObject& params, const QString& sessionId,
                               std::chrono::milliseconds timeout);
    // Sends a command without waiting; the handler (if any) sees its answer later, or at once when
    // the connection is closed. Never throws.
    void post(const QString& method, const QJsonObject& params, const QString& sessionId, ReplyHandler handler = {});
    // Reads and handles whatever has arrived, without waiting. Never throws.
    void pump();
    // Reads and handles what arrives until done() holds (true), the deadline passes or the
    // connection closes (false), serving the event queue as a call does. Throws nothing of its own.
    bool waitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

    // The listener of a session's events (the empty session: the browser's own), until it is
    // removed; removing it drops the handlers of the session's calls still waiting (their answers go
    // unheard).
    void addListener(const QString& sessionId, DevToolsListener* listener);
    void removeListener(const QString& sessionId);
    // Answers the calls still waiting on a session whose page is gone (crashed) with that reason.
    void endSessionCalls(const QString& sessionId, const QString& reason);

    // Closes the connection, answering every call still waiting with the reason.
    void close(const QString& reason, bool unexpectedly = false);

private:
    struct PendingCall
    {
        QString method;
        QString sessionId;
        ReplyHandler handler;
    };

    int send(const QString& method, const QJsonObject& params, const QString& sessionId);
    bool flushOutput();
    bool readInput();
    void dispatch(const QByteArray& message);
    // The browser went away by itself: for this reason, or the one the pipe's owner gives.
    void browserEnded(const QString& reason = {});
    void updateWriteNotifier();
    // Runs a notifier's work, knowing that close() may be called from inside it.
    void inNotifier(const std::function<void()>& work);

    Pipe m_pipe;
    std::chrono::milliseconds m_callTimeout;
    std::function<void()> m_onEnded;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    MessageFramer m_framer;
    QByteArray m_output;
    qsizetype m_outputDone = 0;
    std::vector<char> m_readBuffer;
    int m_nextId = 1;
    bool m_closed = false;
    bool m_inNotifier = false;
    QString m_closedReason;
    std::unordered_map<int, PendingCall> m_pending;
    QHash<QString, DevToolsListener*> m_listeners;
};
