#include "platform/chromium/chromiumbrowser.h"

#include "platform/chromium/browserprofile.h"
#include "platform/chromium/chromiumprocess.h"
#include "platform/chromium/devtoolsconnection.h"
#include "platform/failure.h"

#include <QJsonArray>

#include <csignal>

#include <unistd.h>

namespace {

const QLatin1String shutDownReason("The browser has been shut down");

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
}

void ChromiumBrowser::shutdown()
{
    m_shutDown = true;
    endBrowser(shutDownReason);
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
    if (!isRunning())
        throw Failure(Failure::BrowserFailure,
                      m_unavailable.isEmpty() ? QStringLiteral("The browser has not been started") : m_unavailable);
    QStringList addresses;
    const QJsonArray targets =
        m_connection->call(QStringLiteral("Target.getTargets"))[QStringLiteral("targetInfos")].toArray();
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
    return m_process && m_process->isRunning() && m_connection && m_connection->isOpen();
}

std::shared_ptr<DevToolsConnection> ChromiumBrowser::connection()
{
    if (m_shutDown)
        throw Failure(Failure::BrowserFailure, shutDownReason);
    // A browser that died since the last call is seen here (EOF, or its exit).
    if (m_connection)
        m_connection->pump();
    if (!isRunning())
        start();
    return m_connection;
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

    m_connection.reset();
    m_endedHow.clear();
    m_lastErrorLine.clear();
    m_process = std::make_unique<ChromiumProcess>();
    try {
        m_process->start(ChromiumProcess::findExecutable(m_options.executable), arguments);
    } catch (const Failure& failure) {
        m_process.reset();
        m_unavailable = failure.description();
        throw;
    }
    ChromiumProcess& process = *m_process;
    m_connection = std::make_shared<DevToolsConnection>(
        DevToolsConnection::Pipe{process.readFd(), process.writeFd(), process.exitFd(),
                                 [&process] { return process.hasEnded(); }, [this] { return endedReason(); }},
        m_options.callTimeout);
    m_connection->setOnBrowserEnded([this] { endBrowser(m_connection->closedReason()); });

    try {
        m_connection->call(QStringLiteral("Browser.getVersion"));
        // A download would end the navigation of the loading view anyway; nothing is ever saved.
        m_connection->call(QStringLiteral("Browser.setDownloadBehavior"),
                           {{QStringLiteral("behavior"), QStringLiteral("deny")}});
    } catch (const Failure& failure) {
        QString why;
        const bool ended = !m_connection->isOpen();
        if (failure.number() == Failure::BrowserTimeout)
            why = QStringLiteral("it did not answer within %1 seconds").arg(seconds(m_options.callTimeout));
        else if (ended && m_endedHow.isEmpty())
            why = QStringLiteral("it ended at once");
        else if (ended && m_lastErrorLine.isEmpty())
            why = QStringLiteral("it ended at once (%1)").arg(m_endedHow);
        else if (ended)
            why = QStringLiteral("it ended at once (%1): %2").arg(m_endedHow, m_lastErrorLine);
        else
            why = failure.description();
        const QString description = QStringLiteral("The browser could not be started: %1").arg(why);
        endBrowser(description);
        throw Failure(Failure::BrowserFailure, description);
    }
}

QString ChromiumBrowser::endedReason()
{
    // The pipe closes a moment before the process is gone; its exit status tells more.
    if (!m_process)
        return QStringLiteral("The browser ended unexpectedly");
    m_process->waitForEnd(std::chrono::milliseconds(500));
    m_endedHow = m_process->endedHow();
    m_lastErrorLine = m_endedHow.isEmpty() ? QString() : m_process->lastErrorLine();
    return m_endedHow.isEmpty() ? QStringLiteral("The browser ended unexpectedly")
                                : QStringLiteral("The browser ended unexpectedly (%1)").arg(m_endedHow);
}

void ChromiumBrowser::endBrowser(const QString& reason)
{
    const bool wasRunning = m_process && m_process->isRunning();
    if (wasRunning || m_unavailable.isEmpty() || m_shutDown)
        m_unavailable = reason;
    // The connection first: it must not touch the pipe once the process has closed it.
    if (m_connection)
        m_connection->close(reason);
    if (m_process)
        m_process->terminate();
    m_process.reset();
}
