#pragma once

#include "platform/chromium/messageframer.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class ChromiumProcess;
class ChromiumView;
class QSocketNotifier;

// One headless Chromium shared by the browser views, driven over the DevTools pipe (never a TCP
// port). The process starts at the first navigation of any view; when it dies, the views' calls
// fail naming that, and the next navigation starts a new one. Every call to the browser blocks on
// the pipe itself (poll with a deadline); one that waits longer than a moment serves the event
// queue without user input meanwhile, so that windows paint and a close is taken, while no
// user-input handler runs nested inside it. News that arrives while nothing waits is read through
// a socket notifier, so an event-loop wait wakes up for it. Lives and is used on one thread, which
// must outlive it.
class ChromiumBrowser
{
public:
    struct Options
    {
        // Empty: $QUILTPAGE_CHROMIUM, then /usr/lib/chromium/chromium, then the usual names on PATH.
        QString executable;
        // Resolves no host name but localhost (also on when QUILTPAGE_LOOPBACK_ONLY=1): for tests.
        bool loopbackOnly = false;
        // The deadline of every call to the browser.
        std::chrono::milliseconds callTimeout{30000};
    };

    ChromiumBrowser();
    explicit ChromiumBrowser(Options options);
    ~ChromiumBrowser();
    ChromiumBrowser(const ChromiumBrowser&) = delete;
    ChromiumBrowser& operator=(const ChromiumBrowser&) = delete;

    // Ends the browser's process group and removes its profile; from then on no browser starts
    // again and the views' calls fail. Callable early and more than once.
    void shutdown();

    qint64 processId() const;    // 0 while no browser runs
    QString profilePath() const; // empty while no browser runs
    // The addresses of the browser's open pages (tabs), for diagnostics and tests. Throws Failure
    // when no browser runs.
    QStringList pageAddresses();

    // Removes the profiles that earlier runs left behind and whose owner process is gone.
    static void removeStaleProfiles();

private:
    friend class ChromiumView;

    struct Reply
    {
        bool ok = false;
        QJsonObject result;   // when ok
        int errorCode = 0;    // the protocol's error code; 0 when the browser went away
        QString errorMessage; // the protocol's message, or why there is no answer
    };
    using ReplyHandler = std::function<void(const Reply&)>;

    // Starts the browser unless it runs; throws Failure when it cannot.
    void ensureRunning();
    bool isRunning() const;
    // Counts the browsers started: a view's page belongs to the browser of one generation.
    int generation() const { return m_generation; }
    std::chrono::milliseconds callTimeout() const { return m_options.callTimeout; }
    // Why calls fail now that no browser runs (it died, could not start, or was shut down).
    QString unavailableReason() const;

    // Sends a command and waits for its answer; throws Failure (BrowserFailure, BrowserTimeout) when
    // there is none or it is an error.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {});
    // The same with its own deadline, returning the error answers instead of throwing them.
    Reply callForReply(const QString& method, const QJsonObject& params, const QString& sessionId,
                       std::chrono::milliseconds timeout);
    // Sends a command without waiting; the handler (if any) sees its answer later. Never throws.
    void post(const QString& method, const QJsonObject& params, const QString& sessionId, ReplyHandler handler = {});
    // Reads and handles whatever has arrived, without waiting. Never throws.
    void pump();

    void attachView(ChromiumView* view);
    void detachView(ChromiumView* view);
    void addSession(const QString& sessionId, ChromiumView* view);
    void removeSession(const QString& sessionId);
    // Answers the calls still waiting on a page that is gone (crashed, closed) with that reason.
    void abandonSessionCalls(const QString& sessionId, const QString& reason);

    void start();
    void handshake();
    void endBrowser(const QString& reason);
    QString endedReason();
    int send(const QString& method, const QJsonObject& params, const QString& sessionId);
    bool flushOutput();
    bool readInput();
    void dispatch(const QByteArray& message);
    void updateWriteNotifier();

    Options m_options;
    std::unique_ptr<ChromiumProcess> m_process;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    MessageFramer m_framer;
    QByteArray m_output;
    qsizetype m_outputDone = 0;
    int m_nextId = 1;
    int m_generation = 0;
    bool m_shutDown = false;
    bool m_ending = false;
    bool m_inNotifier = false;
    std::vector<char> m_readBuffer;
    QString m_unavailable;
    QString m_endedHow;
    QString m_lastErrorLine;
    struct PendingCall
    {
        QString sessionId;
        ReplyHandler handler;
    };
    std::unordered_map<int, PendingCall> m_pending;
    QHash<QString, ChromiumView*> m_sessions;
    std::vector<ChromiumView*> m_views;
};
