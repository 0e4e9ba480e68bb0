#include "platform/chromium/documentcalls.h"

#include "platform/chromium/navigation.h"
#include "platform/chromium/pagesession.h"
#include "platform/failure.h"

#include <QScopeGuard>

DocumentCalls::DocumentCalls(const Navigation& navigation, std::function<void()> stop, SteadyNow now)
    : m_navigation(navigation), m_stop(std::move(stop)), m_now(std::move(now))
{
}

void DocumentCalls::requireDocument() const
{
    if (m_session)
        m_session->connection()->pump();
    m_navigation.requireDocument(m_errorPageToo);
    if (!m_session)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
}

Failure DocumentCalls::documentGone() const
{
    // The browser's own words ("Cannot find context with specified id") would tell a reader nothing.
    return Failure(Failure::BrowserFailure,
                   QStringLiteral("The page %1 went away while it was being read (it moved on to another document)")
                       .arg(m_navigation.address()));
}

std::chrono::milliseconds DocumentCalls::timeout()
{
    const std::chrono::milliseconds own = m_session->connection()->callTimeout();
    // A stopped page runs no script that could keep it from answering.
    if (!m_deadline || m_navigation.state() != Navigation::State::Committed)
        return own;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - m_now());
    if (left.count() > 0)
        return std::min(left, own);
    m_stop();
    return own;
}

QJsonValue DocumentCalls::runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise)
{
    requireDocument();
    try {
        return runScriptOnce(script, arguments, awaitPromise);
    } catch (const Failure& failure) {
        requireDocument(); // a page lost under the call says so
        // Busy in script past its deadline: stopped, the page answers as it stands.
        if (failure.number() != Failure::BrowserTimeout || !m_deadline ||
            m_navigation.state() != Navigation::State::Committed)
            throw;
        m_stop();
        return runScriptOnce(script, arguments, awaitPromise);
    }
}

QJsonValue DocumentCalls::runScriptOnAnyDocument(PageScript script, const QJsonArray& arguments, bool awaitPromise)
{
    m_errorPageToo = true;
    const auto reset = qScopeGuard([this] { m_errorPageToo = false; });
    return runScript(script, arguments, awaitPromise);
}

QJsonValue DocumentCalls::runScriptOnce(PageScript script, const QJsonArray& arguments, bool awaitPromise)
{
    // A world dies with its document; a page that moved on gets a new one, once.
    for (int attempt = 0;; ++attempt) {
        const int world = m_session->world(timeout());
        if (world == 0)
            throw documentGone();
        const DevToolsReply reply =
            m_session->callForReply(QStringLiteral("Runtime.callFunctionOn"),
                                    PageSession::scriptCall(script, arguments, awaitPromise, world), timeout());
        // The state may have changed while we waited (the browser died, the page crashed).
        requireDocument();
        if (!reply.ok) {
            m_session->forgetWorld();
            if (attempt == 0)
                continue;
            throw documentGone();
        }
        const QJsonObject exception = reply.result[QStringLiteral("exceptionDetails")].toObject();
        if (!exception.isEmpty()) {
            QString text = exception[QStringLiteral("exception")][QStringLiteral("description")].toString();
            if (text.isEmpty())
                text = exception[QStringLiteral("text")].toString();
            throw Failure(Failure::BrowserFailure,
                          QStringLiteral("The document of %1 could not be used: %2").arg(m_navigation.address(), text));
        }
        return reply.result[QStringLiteral("result")][QStringLiteral("value")];
    }
}

DevToolsReply DocumentCalls::call(const QString& method, const QJsonObject& params)
{
    requireDocument();
    std::chrono::milliseconds bound = m_session->connection()->callTimeout();
    if (m_deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - m_now());
        if (left.count() <= 0)
            throw Failure(Failure::BrowserTimeout, QStringLiteral("the page's time was up"));
        bound = std::min(bound, left);
    }
    return m_session->callForReply(method, params, bound);
}
