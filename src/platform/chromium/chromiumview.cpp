#include "platform/chromium/chromiumview.h"

#include "platform/chromium/connectionsource.h"
#include "platform/failure.h"

namespace {

// How many pages a loading view loads between two collections of its renderer's garbage.
constexpr int collectGarbageEvery = 32;

const QLatin1String shutDownReason("The browser has been shut down");

} // namespace

ChromiumView::ChromiumView(std::weak_ptr<ConnectionSource> browser, SteadyNow now)
    : m_browser(std::move(browser)), m_navigation(*this, now), m_network(now), m_settling(*this, m_network, now),
      m_calls(
          m_navigation, [this] { stop(); }, now),
      m_reader(m_calls, m_received, m_navigation)
{
}

ChromiumView::~ChromiumView() = default;

void ChromiumView::pump()
{
    if (m_session)
        m_session->connection()->pump();
}

void ChromiumView::ensureSession()
{
    const std::shared_ptr<ConnectionSource> browser = m_browser.lock();
    if (!browser)
        throw Failure(Failure::BrowserFailure, shutDownReason);
    const std::shared_ptr<DevToolsConnection> connection = browser->connection();
    if (m_session && m_session->isOpen() && m_session->connection() == connection)
        return;
    m_calls.setSession(nullptr);
    m_session.reset();
    m_scriptsStopped = false; // a new page runs its scripts
    m_settling.forgetView();
    m_session = std::make_unique<PageSession>(
        connection, static_cast<PageSession::Listener&>(*this),
        PageSession::Options{.network = true, .keepResponses = m_loadOptions.keepPictures || m_loadOptions.keepStyles});
    m_navigation.setDocumentLoader(m_session->firstLoader());
    m_calls.setSession(m_session.get());
}

void ChromiumView::navigate(const QString& address)
{
    m_calls.setDeadline(std::nullopt);
    m_network.reset();
    m_settling.reset();
    m_received.reset();
    if (m_session)
        m_session->forgetWorld(); // each navigation reads through a world of its own
    // A browser that died since the last call is seen here at the latest (EOF, or EPIPE on the
    // first write): then one new browser is started for this navigation.
    for (int attempt = 0;; ++attempt) {
        // What the browser said meanwhile is about the document before this navigation.
        pump();
        const Navigation::Begun begun = m_navigation.begin(address);
        if (begun.address.isEmpty())
            return;
        const std::shared_ptr<DevToolsConnection> before =
            m_session && m_session->isOpen() ? m_session->connection() : nullptr;
        const auto retry = [&] { return attempt == 0 && before && !before->isOpen(); };
        try {
            ensureSession();
            if (m_scriptsStopped) {
                // Waited for: a navigation may overtake a message that is not yet answered, and its
                // document would then run without scripts.
                m_session->call(QStringLiteral("Emulation.setScriptExecutionDisabled"),
                                {{QStringLiteral("value"), false}});
                m_scriptsStopped = false;
            }
            // A page stopped while it was shown whole: the next one loads at the window's size.
            m_settling.restoreViewSize();
        } catch (const Failure& failure) {
            if (retry())
                continue;
            m_navigation.fail(failure.number(), failure.description());
            return;
        }
        // A renderer lets the garbage of the pages it loaded (and of our reads of them) grow far
        // before it collects it; with several loading at once, that is most of the memory of a
        // join. Now and then, between two pages, it is collected at once.
        if (++m_navigations % collectGarbageEvery == 0)
            m_session->post(QStringLiteral("HeapProfiler.collectGarbage"), {});
        const int serial = begun.serial;
        const std::weak_ptr<ConnectionSource> browser = m_browser;
        m_session->post(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), begun.address}},
                        [this, serial, browser](const DevToolsReply& reply) {
                            const std::shared_ptr<ConnectionSource> alive = browser.lock();
                            m_navigation.answered(serial, reply, !alive || alive->isShutDown());
                        });
        if (retry())
            continue;
        return;
    }
}

void ChromiumView::post(const QString& method, const QJsonObject& params, ReplyHandler handler)
{
    if (m_session) {
        m_session->post(method, params, std::move(handler));
    } else if (handler) {
        DevToolsReply none;
        none.errorMessage = shutDownReason;
        handler(none);
    }
}

void ChromiumView::runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise, ScriptAnswer handler)
{
    if (m_session)
        m_session->runScript(script, arguments, awaitPromise, std::move(handler));
    else
        handler(false, {});
}

void ChromiumView::pageEvent(const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params[QStringLiteral("frame")].toObject();
        if (!frame.contains(QStringLiteral("parentId")) && m_navigation.frameNavigated(frame)) {
            m_settling.reset();
            m_settling.restoreViewSize();
        }
    } else if (method == QLatin1String("Page.loadEventFired")) {
        m_navigation.loadEventFired();
    } else if (method.startsWith(QLatin1String("Network."))) {
        m_network.event(method, params);
        m_received.event(method, params);
        if (method == QLatin1String("Network.responseReceived") &&
            params[QStringLiteral("type")].toString() == QLatin1String("Document")) {
            m_navigation.documentResponse(params[QStringLiteral("requestId")].toString(),
                                          params[QStringLiteral("response")].toObject());
        } else if (method == QLatin1String("Network.loadingFailed") &&
                   params[QStringLiteral("type")].toString() == QLatin1String("Document")) {
            m_navigation.documentFailed(params[QStringLiteral("requestId")].toString(),
                                        params[QStringLiteral("errorText")].toString());
        }
    }
}

void ChromiumView::pageCrashed()
{
    const QString reason = QStringLiteral("The page %1 crashed the browser's renderer").arg(m_navigation.address());
    m_navigation.lose(Failure::PageLost, reason);
    // A crashed page answers nothing: the calls waiting on it end now, not at their deadline.
    m_session->endCalls(reason);
}

void ChromiumView::pageEnded(PageSession::Ended how, const QString& reason)
{
    // The next navigation makes a new page; a load under way fails, a load that had already failed
    // keeps its own reason.
    switch (how) {
    case PageSession::Ended::Closed: {
        const QString closed = QStringLiteral("The page of %1 was closed").arg(m_navigation.address());
        m_session->endCalls(closed);
        m_navigation.lose(Failure::BrowserFailure, closed);
        break;
    }
    case PageSession::Ended::BrowserLost:
        m_navigation.lose(Failure::PageLost, reason);
        break;
    case PageSession::Ended::BrowserShutDown:
        m_navigation.lose(Failure::BrowserFailure, reason);
        break;
    }
}

int ChromiumView::readyState()
{
    pump();
    return m_navigation.readyState();
}

LoadingView::ServerAnswer ChromiumView::serverAnswer()
{
    pump();
    return m_navigation.serverAnswer();
}

void ChromiumView::stop()
{
    pump();
    if (!m_navigation.stop() || !m_session || !m_session->isOpen())
        return;
    // A page still busy in script would not answer the read that follows: its scripts are stopped
    // for good (or they would go on at the next timer) and the one running is ended. The next
    // navigation lets scripts run again.
    m_session->post(QStringLiteral("Emulation.setScriptExecutionDisabled"), {{QStringLiteral("value"), true}});
    m_scriptsStopped = true;
    m_settling.stop();
    m_session->post(QStringLiteral("Runtime.terminateExecution"), {});
    m_session->post(QStringLiteral("Page.stopLoading"), {});
}

void ChromiumView::setLoadOptions(const LoadOptions& options)
{
    m_loadOptions = options;
    m_settling.setLimits(options.settleLimit, options.revealLimit);
    m_received.setKeeping(options.keepPictures, options.keepStyles);
}

void ChromiumView::advance()
{
    if (readyState() == Complete && m_navigation.state() == Navigation::State::Committed)
        m_settling.advance(m_navigation.completeAt());
}

bool ChromiumView::isSettled()
{
    if (readyState() != Complete)
        return false;
    // A document that failed or was stopped: nothing more will come.
    return m_navigation.state() != Navigation::State::Committed || m_settling.settled();
}

void ChromiumView::setDeadline(std::chrono::steady_clock::time_point deadline)
{
    m_calls.setDeadline(deadline);
}

PageRead ChromiumView::read(const ReadOptions& options)
{
    return m_reader.read(options, m_session ? m_session->frameId() : QString());
}

LoadingView::PageLinks ChromiumView::links()
{
    return m_reader.links();
}

QStringList ChromiumView::missingPages(const QStringList& addresses)
{
    return m_reader.missingPages(addresses);
}

QByteArray ChromiumView::fetch(const QString& address)
{
    return m_reader.fetch(address);
}

QStringList ChromiumView::unchangedPages(const QList<KnownPage>& pages, int atOnce)
{
    return m_reader.unchangedPages(pages, atOnce);
}

QString ChromiumView::challenge()
{
    return m_reader.challenge();
}

QJsonValue ChromiumView::evaluate(const QString& expression)
{
    m_calls.requireDocument();
    const auto timeout = m_session->connection()->callTimeout();
    const DevToolsReply reply = m_session->callForReply(QStringLiteral("Runtime.evaluate"),
                                                        {{QStringLiteral("expression"), expression},
                                                         {QStringLiteral("contextId"), m_session->world(timeout)},
                                                         {QStringLiteral("returnByValue"), true}},
                                                        timeout);
    if (!reply.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser refused the expression: %1").arg(reply.errorMessage));
    const QJsonObject exception = reply.result[QStringLiteral("exceptionDetails")].toObject();
    if (!exception.isEmpty())
        throw Failure(Failure::BrowserFailure, exception[QStringLiteral("text")].toString());
    return reply.result[QStringLiteral("result")][QStringLiteral("value")];
}
