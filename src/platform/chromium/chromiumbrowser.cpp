#include "platform/chromium/chromiumbrowser.h"

#include "platform/chromium/browsercookies.h"
#include "platform/chromium/browserprofile.h"
#include "platform/chromium/chromiumprocess.h"
#include "platform/chromium/devtoolsconnection.h"
#include "platform/failure.h"

#include <QJsonArray>

#include <csignal>

namespace {

const QLatin1String shutDownReason("The browser has been shut down");

} // namespace

ChromiumBrowser::ChromiumBrowser() : ChromiumBrowser(Options()) {}

ChromiumBrowser::ChromiumBrowser(Options options) : m_options(std::move(options)) {}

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

void ChromiumBrowser::setCookies(Cookies cookies)
{
    m_cookies = std::move(cookies);
    if (!isRunning())
        return;
    m_connection->call(QStringLiteral("Storage.clearCookies"));
    giveCookies();
}

void ChromiumBrowser::giveCookies()
{
    if (m_cookies.empty())
        return;
    const QJsonArray cookies = BrowserCookies::params(m_cookies);
    const auto give = [this](const QJsonArray& some) {
        return m_connection->callForReply(QStringLiteral("Storage.setCookies"), {{QStringLiteral("cookies"), some}}, {},
                                          m_options.callTimeout);
    };
    const DevToolsReply all = give(cookies);
    if (all.ok || all.errorCode == 0)
        return;
    // One cookie the browser refuses fails them all: the others go in one by one.
    for (const QJsonValue& cookie : cookies)
        give(QJsonArray{cookie});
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

    QStringList arguments = ChromiumProcess::quietArguments(m_options.loopbackOnly);
    arguments << QStringList{
        QStringLiteral("--headless=new"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--window-size=1280,800"),
        // The pages loaded one after another are never gone back to: caching them only grows the
        // loading tab's memory with every page; nor is a renderer kept spare for a next site. Nor
        // does a window need its address bar's pop-up, which takes a renderer of its own (100 MB).
        QStringLiteral("--disable-features=BackForwardCache,SpareRendererForSitePerProcess,WebUIOmniboxPopup,"
                       "WebUIOmniboxAimPopup"),
    };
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
        giveCookies();
    } catch (const Failure& failure) {
        const QString description =
            QStringLiteral("The browser could not be started: %1")
                .arg(ChromiumProcess::notStartedReason(failure, m_options.callTimeout, !m_connection->isOpen(),
                                                       m_endedHow, m_lastErrorLine));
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
