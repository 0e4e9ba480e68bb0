/*
 * Runs a visible browser on a kept profile in which a person signs in, and keeps the cookies it
 * holds. open() starts the process and a DevTools connection, then turns on target discovery and
 * auto-attach. event() tracks page targets, enables Network on each attached tab, and takes
 * cookies after responses. waitUntilClosed() pumps the connection and takes cookies every
 * keepEvery until the last tab is gone. close() asks the browser to close, then drops listeners,
 * connection and process.
 */
#include "platform/chromium/signinwindow.h"

#include "platform/chromium/browsercookies.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

const QLatin1String targetType("type");

Failure notOpened(const QString& why)
{
    return Failure(Failure::BrowserFailure, QStringLiteral("The sign-in window could not be opened: %1").arg(why));
}

// A profile new to the window starts with the browser's offers to keep passwords and form entries
// turned off: the window is for signing in, and the profile keeps cookies, not secrets typed.
void turnOffPasswordSaving(const QString& profile)
{
    const QString settings = profile + QStringLiteral("/Default/Preferences");
    // Preferences are written only when a profile is given and has no Preferences file yet, so a
    // profile used before keeps its own settings.
    if (profile.isEmpty() || QFile::exists(settings) || !QDir().mkpath(profile + QStringLiteral("/Default")))
        return;
    const QJsonObject preferences{
        {QStringLiteral("credentials_enable_service"), false},
        {QStringLiteral("autofill"),
         QJsonObject{{QStringLiteral("profile_enabled"), false}, {QStringLiteral("credit_card_enabled"), false}}},
        {QStringLiteral("profile"), QJsonObject{{QStringLiteral("password_manager_enabled"), false}}}};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial Preferences behind.
    QSaveFile file(settings);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(preferences).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

} // namespace

SignInWindow::SignInWindow(Options options) : m_options(std::move(options)) {}

SignInWindow::~SignInWindow()
{
    close();
}

void SignInWindow::open(const QString& address)
{
    // Any earlier browser of this window is ended first, so a window holds at most one process.
    close();
    QStringList arguments = ChromiumProcess::quietArguments(m_options.loopbackOnly);
    arguments << QStringLiteral("--window-size=1024,768") << QStringLiteral("--new-window") << address;
    m_process = std::make_unique<ChromiumProcess>();
    try {
        turnOffPasswordSaving(m_options.profile);
        m_process->start(ChromiumProcess::findExecutable(m_options.executable), arguments, m_options.profile);
    } catch (const Failure& failure) {
        // A browser that did not start is dropped, and the failure is reworded as notOpened,
        // keeping its description.
        m_process.reset();
        throw notOpened(failure.description());
    }
    ChromiumProcess& process = *m_process;
    // The pipe's callbacks refer to the process by reference; close() resets the connection before
    // the process, so they never outlive it.
    m_connection = std::make_unique<DevToolsConnection>(
        DevToolsConnection::Pipe{process.readFd(), process.writeFd(), process.exitFd(),
                                 [&process] { return process.hasEnded(); },
                                 [] { return QStringLiteral("The sign-in window has closed"); }},
        m_options.callTimeout);
    // The empty session id receives the browser's own events, which is where target events arrive.
    m_connection->addListener(QString(), this);
    try {
        m_connection->call(QStringLiteral("Browser.getVersion"));
        m_connection->call(QStringLiteral("Target.setDiscoverTargets"), {{QStringLiteral("discover"), true}});
        // Each tab is attached as it opens, so that the cookies are taken after each of its responses.
        m_connection->call(QStringLiteral("Target.setAutoAttach"), {{QStringLiteral("autoAttach"), true},
                                                                    {QStringLiteral("waitForDebuggerOnStart"), false},
                                                                    {QStringLiteral("flatten"), true}});
    } catch (const Failure& failure) {
        // Whether the connection has closed is read before waiting; up to 500 ms is then given for
        // the process to end, so its end and last error line can go into why.
        const bool ended = !m_connection->isOpen();
        process.waitForEnd(std::chrono::milliseconds(500));
        const QString why = ChromiumProcess::notStartedReason(failure, m_options.callTimeout, ended, process.endedHow(),
                                                              process.lastErrorLine());
        // Ends the browser that started but did not answer the setup calls.
        close();
        throw notOpened(why);
    }
}

Cookies SignInWindow::waitUntilClosed(EventQueue& events)
{
    auto nextKeep = std::chrono::steady_clock::now();
    // Stops when the connection closes, or when a page was seen and none remains; m_sawPage keeps
    // the loop from ending before the first tab has been reported.
    while (m_connection && m_connection->isOpen() && !(m_sawPage && m_pages.isEmpty())) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextKeep) {
            keepCookies();
            nextKeep = now + m_options.keepEvery;
        }
        // The wait lasts at most until the next keep is due: with keepEvery 500 ms, just after a
        // keep it waits up to 500 ms, and events arriving sooner end the wait early.
        events.waitForEvents(std::chrono::duration_cast<std::chrono::milliseconds>(nextKeep - now));
        m_connection->pump();
    }
    // The browser is closed before returning, and m_cookies holds the last store taken while tabs
    // were open.
    close();
    return m_cookies;
}

SignInWindow::Opener SignInWindow::opener(EventQueue& events)
{
    // The queue is captured by reference, so the opener must not outlive it; all options but the
    // profile keep their defaults.
    return [&events](const QString& address, const QString& profile) {
        Options options;
        options.profile = profile;
        SignInWindow window(options);
        window.open(address);
        return window.waitUntilClosed(events);
    };
}

void SignInWindow::event(const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("Target.targetCreated") || method == QLatin1String("Target.targetInfoChanged")) {
        const QJsonObject target = params[QStringLiteral("targetInfo")].toObject();
        // Only page targets count as tabs; a targetInfoChanged for a known tab inserts an id the
        // set already holds.
        if (target[targetType].toString() == QLatin1String("page")) {
            m_pages.insert(target[QStringLiteral("targetId")].toString());
            m_sawPage = true;
        }
    } else if (method == QLatin1String("Target.targetDestroyed")) {
        m_pages.remove(params[QStringLiteral("targetId")].toString());
    } else if (method == QLatin1String("Target.attachedToTarget")) {
        const QString session = params[QStringLiteral("sessionId")].toString();
        // Sessions of non-page targets are ignored, and a session already attached is not enabled
        // twice.
        if (params[QStringLiteral("targetInfo")][targetType].toString() != QLatin1String("page") ||
            m_sessions.contains(session))
            return;
        m_sessions.insert(session);
        m_connection->addListener(session, this);
        // Enabling Network on that session makes its responses reach event() as Network events.
        m_connection->post(QStringLiteral("Network.enable"), {}, session);
    } else if (method == QLatin1String("Network.responseReceivedExtraInfo") ||
               method == QLatin1String("Network.loadingFinished")) {
        // Each response and finished load may have changed the store, so the cookies are taken
        // again.
        keepCookies();
    }
}

void SignInWindow::keepCookies()
{
    // Only one Storage.getCookies is under way at a time; a keep asked for meanwhile is dropped,
    // not queued.
    if (m_keeping || !m_connection || !m_connection->isOpen())
        return;
    m_keeping = true;
    m_connection->post(QStringLiteral("Storage.getCookies"), {}, {}, [this](const DevToolsReply& reply) {
        m_keeping = false;
        // As the last tab closes the browser empties its store: what it held before is what counts.
        const QJsonArray cookies = reply.result[QStringLiteral("cookies")].toArray();
        // A failed reply, or an empty list once all tabs are gone, leaves the cookies kept before.
        if (reply.ok && (!cookies.isEmpty() || !m_pages.isEmpty()))
            m_cookies = BrowserCookies::fromBrowser(cookies);
    });
}

void SignInWindow::close()
{
    if (m_connection) {
        // A browser that closes by itself writes its lasting cookies to the kept profile. One that
        // went away meanwhile, or does not answer, is ended with its process.
        if (m_connection->isOpen()) {
            try {
                // A Failure from the call or the wait is swallowed, since close() must not throw;
                // the process is still ended below.
                m_connection->callForReply(QStringLiteral("Browser.close"), {}, {}, m_options.callTimeout);
                m_process->waitForEnd(std::chrono::seconds(5));
            } catch (const Failure&) {
            }
        }
        for (const QString& session : std::as_const(m_sessions))
            m_connection->removeListener(session);
        m_connection->removeListener(QString());
        m_connection->close(QStringLiteral("The sign-in window has closed"));
    }
    m_sessions.clear();
    m_pages.clear();
    // The connection goes before the process, because its pipe callbacks refer to the process.
    m_connection.reset();
    m_process.reset();
}
