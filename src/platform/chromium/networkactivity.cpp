/*
 * Keeps the ids of a page's requests in flight, taken from its Network events, and the time any of
 * them last started or ended. isQuiet weighs both against the limits below, and reset starts each
 * navigation afresh.
 */
#include "platform/chromium/networkactivity.h"

namespace {

constexpr std::chrono::milliseconds quietWindow{500};
constexpr int quietRequestsInFlight = 2;

} // namespace

void NetworkActivity::reset()
{
    m_inFlight.clear();
    m_started = 0;
    m_lastActivity = m_now();
}

void NetworkActivity::event(const QString& method, const QJsonObject& params)
{
    const QString requestId = params[QStringLiteral("requestId")].toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        // A repeated id, such as a redirect sends, is not counted again; a request of type Other
        // with an initiator of type other is never tracked.
        if (m_inFlight.contains(requestId) ||
            (params[QStringLiteral("type")].toString() == QLatin1String("Other") &&
             params[QStringLiteral("initiator")][QStringLiteral("type")].toString() == QLatin1String("other")))
            return;
        m_inFlight.insert(requestId);
        ++m_started;
        m_lastActivity = m_now();
    } else if (method == QLatin1String("Network.loadingFinished") || method == QLatin1String("Network.loadingFailed")) {
        // An end for an id not tracked, such as a skipped request, is not activity.
        if (m_inFlight.remove(requestId))
            m_lastActivity = m_now();
    }
}

bool NetworkActivity::isQuiet() const
{
    return m_inFlight.size() <= quietRequestsInFlight && m_now() - m_lastActivity >= quietWindow;
}
