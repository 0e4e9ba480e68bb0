#include "platform/chromium/chromiumbrowser.h"

#include "platform/chromium/chromiumprocess.h"
#include "platform/chromium/chromiumview.h"
#include "platform/failure.h"
#include "platform/termination.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr size_t readChunk = 1024 * 1024;
// A call that waits longer than this keeps the window alive while it waits: it paints, and a
// request to close is taken. User input waits until the call is over.
constexpr std::chrono::milliseconds serveEventsAfter{100};
constexpr std::chrono::milliseconds serveEventsEvery{50};
// Bounds one round of reading, so a flood of events cannot keep a caller from its own answer's
// deadline check.
constexpr int readsPerRound = 64;

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

} // namespace

ChromiumBrowser::ChromiumBrowser() : ChromiumBrowser(Options()) {}

ChromiumBrowser::ChromiumBrowser(Options options) : m_options(std::move(options))
{
    if (qEnvironmentVariable("QUILTPAGE_LOOPBACK_ONLY") == QLatin1String("1"))
        m_options.loopbackOnly = true;
}

ChromiumBrowser::~ChromiumBrowser()
{
    shutdown();
    for (ChromiumView* view : m_views)
        view->browserDestroyed();
}

void ChromiumBrowser::shutdown()
{
    m_shutDown = true;
    endBrowser(QStringLiteral("The browser has been shut down"));
}

qint64 ChromiumBrowser::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

QString ChromiumBrowser::profilePath() const
{
    return isRunning() ? m_process->profilePath() : QString();
}

QStringList ChromiumBrowser::pageAddresses()
{
    QStringList addresses;
    const QJsonArray targets = call(QStringLiteral("Target.getTargets"))[QStringLiteral("targetInfos")].toArray();
    for (const QJsonValue& target : targets) {
        if (target[QStringLiteral("type")].toString() == QLatin1String("page"))
            addresses.append(target[QStringLiteral("url")].toString());
    }
    return addresses;
}

void ChromiumBrowser::removeStaleProfiles()
{
    BrowserProfile::removeStale();
}

bool ChromiumBrowser::isRunning() const
{
    return m_process && m_process->isRunning();
}

QString ChromiumBrowser::unavailableReason() const
{
    return m_unavailable.isEmpty() ? QStringLiteral("The browser has not been started") : m_unavailable;
}

void ChromiumBrowser::ensureRunning()
{
    if (m_shutDown)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
    if (!isRunning())
        start();
}

void ChromiumBrowser::start()
{
    static const bool prepared = [] {
        // A browser that died under a write must turn into EPIPE here, not end the program.
        std::signal(SIGPIPE, SIG_IGN);
        BrowserProfile::removeStale();
        return true;
    }();
    Q_UNUSED(prepared);

    QStringList arguments = {
        QStringLiteral("--headless=new"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--window-size=1280,800"),
        // The pages loaded one after another are never gone back to: caching them only grows the
        // loading tab's memory with every page; nor is a renderer kept spare for a next site. Nor
        // does a window need its address bar's pop-up, which takes a renderer of its own (100 MB).
        QStringLiteral("--disable-features=BackForwardCache,SpareRendererForSitePerProcess,WebUIOmniboxPopup,"
                       "WebUIOmniboxAimPopup"),
        QStringLiteral("--remote-debugging-pipe"),
    };
    // The sandbox needs an unprivileged user; as root Chromium refuses to start with it.
    if (geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    if (m_options.loopbackOnly)
        arguments << QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1");
    // The first tab shows about:blank rather than the new-tab page, which would fetch things.
    arguments << QStringLiteral("about:blank");

    m_unavailable.clear();
    m_endedHow.clear();
    m_lastErrorLine.clear();
    m_framer.clear();
    m_output.clear();
    m_outputDone = 0;
    m_process = std::make_unique<ChromiumProcess>();
    try {
        m_process->start(ChromiumProcess::findExecutable(m_options.executable), arguments);
    } catch (const Failure& failure) {
        m_process.reset();
        m_unavailable = failure.description();
        throw;
    }
    ++m_generation;

    m_readNotifier = std::make_unique<QSocketNotifier>(m_process->readFd(), QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, m_readNotifier.get(), [this] {
        const bool outer = !m_inNotifier;
        m_inNotifier = true;
        pump();
        if (outer)
            m_inNotifier = false;
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_process->writeFd(), QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, m_writeNotifier.get(), [this] {
        const bool outer = !m_inNotifier;
        m_inNotifier = true;
        if (flushOutput())
            updateWriteNotifier();
        if (outer)
            m_inNotifier = false;
    });

    try {
        handshake();
    } catch (const Failure& failure) {
        QString why;
        if (failure.number() == Failure::BrowserTimeout)
            why = QStringLiteral("it did not answer within %1 seconds").arg(seconds(callTimeout()));
        else if (!isRunning() && m_endedHow.isEmpty())
            why = QStringLiteral("it ended at once");
        else if (!isRunning() && m_lastErrorLine.isEmpty())
            why = QStringLiteral("it ended at once (%1)").arg(m_endedHow);
        else if (!isRunning())
            why = QStringLiteral("it ended at once (%1): %2").arg(m_endedHow, m_lastErrorLine);
        else
            why = failure.description();
        const QString description = QStringLiteral("The browser could not be started: %1").arg(why);
        endBrowser(description);
        throw Failure(Failure::BrowserFailure, description);
    }
}

void ChromiumBrowser::handshake()
{
    call(QStringLiteral("Browser.getVersion"));
    // A download would end the navigation of the loading view anyway; nothing is ever saved.
    call(QStringLiteral("Browser.setDownloadBehavior"), {{QStringLiteral("behavior"), QStringLiteral("deny")}});
}

QString ChromiumBrowser::endedReason()
{
    // The pipe closes a moment before the process is gone; its exit status tells more.
    if (m_process)
        m_process->waitForEnd(std::chrono::milliseconds(500));
    const QString how = m_process ? m_process->endedHow() : QString();
    m_endedHow = how;
    m_lastErrorLine = m_process && !how.isEmpty() ? m_process->lastErrorLine() : QString();
    return how.isEmpty() ? QStringLiteral("The browser ended unexpectedly")
                         : QStringLiteral("The browser ended unexpectedly (%1)").arg(how);
}

void ChromiumBrowser::endBrowser(const QString& reason)
{
    if (m_ending)
        return;
    m_ending = true;
    const bool wasRunning = isRunning();
    if (wasRunning || m_unavailable.isEmpty() || m_shutDown)
        m_unavailable = reason;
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
    if (m_process)
        m_process->terminate();
    m_process.reset();
    m_framer.clear();
    m_output.clear();
    m_outputDone = 0;
    m_sessions.clear();

    auto pending = std::move(m_pending);
    m_pending.clear();
    Reply lost;
    lost.errorMessage = m_unavailable;
    for (auto& [id, call] : pending) {
        if (call.handler)
            call.handler(lost);
    }
    if (wasRunning || m_shutDown) {
        const std::vector<ChromiumView*> views = m_views;
        for (ChromiumView* view : views)
            view->browserLost(m_unavailable, !m_shutDown);
    }
    m_ending = false;
}

QJsonObject ChromiumBrowser::call(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    const Reply reply = callForReply(method, params, sessionId, callTimeout());
    if (!reply.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser refused %1: %2").arg(method, reply.errorMessage));
    return reply.result;
}

ChromiumBrowser::Reply ChromiumBrowser::callForReply(const QString& method, const QJsonObject& params,
                                                     const QString& sessionId, std::chrono::milliseconds timeout)
{
    if (!isRunning())
        throw Failure(Failure::BrowserFailure, unavailableReason());
    using Clock = std::chrono::steady_clock;
    std::optional<Reply> answer;
    const int id = send(method, params, sessionId);
    m_pending[id] = {sessionId, [&answer](const Reply& reply) { answer = reply; }};
    const auto started = Clock::now();
    const auto deadline = started + timeout;
    while (!answer && isRunning()) {
        // The event loop that would look for a signal is not served here.
        Termination::endIfRequested();
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0) {
            m_pending.erase(id);
            throw Failure(Failure::BrowserTimeout,
                          QStringLiteral("The browser did not answer within %1 seconds").arg(seconds(timeout)));
        }
        // Only window-system news that is not user input, and no socket notifier (ours would read
        // the pipe under this very loop): no user-input handler runs inside a call. A close
        // request may end the program here, or shut the browser down under this call.
        std::chrono::milliseconds slice = left;
        if (now - started >= serveEventsAfter && QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
            if (answer || !isRunning())
                break;
            slice = std::min(slice, serveEventsEvery);
        } else {
            slice = std::min(slice, serveEventsAfter);
        }
        const bool writing = m_outputDone < m_output.size();
        pollfd fds[3] = {{m_process->readFd(), POLLIN, 0},
                         {m_process->exitFd(), POLLIN, 0},
                         {writing ? m_process->writeFd() : -1, POLLOUT, 0}};
        const int ready = poll(fds, 3, static_cast<int>(slice.count() + 1));
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            endBrowser(QStringLiteral("The browser pipe failed: %1").arg(QString::fromLocal8Bit(strerror(error))));
            break;
        }
        if (ready <= 0)
            continue;
        if (fds[2].revents != 0 && !flushOutput())
            break;
        if (fds[0].revents != 0)
            readInput();
        if (fds[1].revents != 0 && isRunning() && m_process->hasEnded()) {
            readInput(); // what it said before it went
            if (isRunning())
                endBrowser(endedReason());
        }
    }
    if (!answer) {
        // The browser went away before it answered, and the handler was dropped with it.
        m_pending.erase(id);
        throw Failure(Failure::BrowserFailure, unavailableReason());
    }
    if (!answer->ok && answer->errorCode == 0)
        throw Failure(Failure::BrowserFailure, answer->errorMessage);
    updateWriteNotifier();
    return *answer;
}

void ChromiumBrowser::post(const QString& method, const QJsonObject& params, const QString& sessionId,
                           ReplyHandler handler)
{
    auto answerLost = [&] {
        if (handler) {
            Reply lost;
            lost.errorMessage = unavailableReason();
            handler(lost);
        }
    };
    if (!isRunning()) {
        answerLost();
        return;
    }
    const int id = send(method, params, sessionId);
    if (!isRunning()) {
        // The write found the browser gone.
        answerLost();
        return;
    }
    m_pending[id] = {sessionId, std::move(handler)};
    updateWriteNotifier();
}

int ChromiumBrowser::send(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    const int id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);
    if (m_outputDone > 0 && m_outputDone == m_output.size()) {
        m_output.resize(0);
        m_outputDone = 0;
    }
    m_output += QJsonDocument(message).toJson(QJsonDocument::Compact);
    m_output += '\0';
    flushOutput();
    return id;
}

bool ChromiumBrowser::flushOutput()
{
    while (isRunning() && m_outputDone < m_output.size()) {
        const ssize_t written = write(m_process->writeFd(), m_output.constData() + m_outputDone,
                                      static_cast<size_t>(m_output.size() - m_outputDone));
        if (written > 0) {
            m_outputDone += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            endBrowser(endedReason());
            return false;
        }
    }
    if (!isRunning())
        return false;
    m_output.resize(0);
    m_outputDone = 0;
    return true;
}

void ChromiumBrowser::updateWriteNotifier()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_outputDone < m_output.size());
}

bool ChromiumBrowser::readInput()
{
    if (m_readBuffer.empty())
        m_readBuffer.resize(readChunk);
    const int generationAtStart = m_generation;
    for (int round = 0; round < readsPerRound; ++round) {
        if (!isRunning() || m_generation != generationAtStart)
            return false;
        const ssize_t got = read(m_process->readFd(), m_readBuffer.data(), m_readBuffer.size());
        if (got > 0) {
            m_framer.append(m_readBuffer.data(), got);
            QByteArray message;
            while (m_framer.takeMessage(message)) {
                dispatch(message);
                if (!isRunning() || m_generation != generationAtStart)
                    return false;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            // EOF on fd 4: the browser has gone.
            endBrowser(endedReason());
            return false;
        }
    }
    return true;
}

void ChromiumBrowser::dispatch(const QByteArray& message)
{
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    if (object.isEmpty())
        return;
    // News read inside a blocking call would not wake a waiting event loop by itself: a view's
    // state may have changed, so whoever waits on it looks again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isUndefined()) {
        const auto found = m_pending.find(id.toInt());
        if (found == m_pending.end())
            return; // the answer to a call that gave up waiting, or a superseded one
        const ReplyHandler handler = std::move(found->second.handler);
        m_pending.erase(found);
        Reply reply;
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (error.isObject()) {
            reply.errorCode = error[QStringLiteral("code")].toInt(-1);
            if (reply.errorCode == 0)
                reply.errorCode = -1;
            reply.errorMessage = error[QStringLiteral("message")].toString();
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
    if (!sessionId.isEmpty()) {
        if (ChromiumView* view = m_sessions.value(sessionId))
            view->handleEvent(method, params);
        return;
    }
    if (method == QLatin1String("Target.detachedFromTarget")) {
        const QString detached = params.value(QStringLiteral("sessionId")).toString();
        if (ChromiumView* view = m_sessions.take(detached))
            view->targetLost();
    }
}

void ChromiumBrowser::pump()
{
    if (!isRunning())
        return;
    flushOutput();
    readInput();
    // The exit itself is the sure sign: the pipe's EOF can lag behind it.
    if (isRunning() && m_process->hasEnded()) {
        readInput();
        if (isRunning())
            endBrowser(endedReason());
    }
    updateWriteNotifier();
}

void ChromiumBrowser::attachView(ChromiumView* view)
{
    m_views.push_back(view);
}

void ChromiumBrowser::detachView(ChromiumView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    for (auto session = m_sessions.begin(); session != m_sessions.end();) {
        if (session.value() == view)
            session = m_sessions.erase(session);
        else
            ++session;
    }
}

void ChromiumBrowser::addSession(const QString& sessionId, ChromiumView* view)
{
    m_sessions.insert(sessionId, view);
}

void ChromiumBrowser::removeSession(const QString& sessionId)
{
    m_sessions.remove(sessionId);
}

void ChromiumBrowser::abandonSessionCalls(const QString& sessionId, const QString& reason)
{
    if (sessionId.isEmpty())
        return;
    std::vector<ReplyHandler> abandoned;
    for (auto call = m_pending.begin(); call != m_pending.end();) {
        if (call->second.sessionId == sessionId) {
            abandoned.push_back(std::move(call->second.handler));
            call = m_pending.erase(call);
        } else {
            ++call;
        }
    }
    Reply lost;
    lost.errorMessage = reason;
    for (const ReplyHandler& handler : abandoned) {
        if (handler)
            handler(lost);
    }
}
