#pragma once

#include "platform/chromium/pagechannel.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <chrono>

// The requests in flight of a loading page, from its Network events, and whether its network is
// quiet: no request has started or ended for half a second, with at most two still in flight (a
// long poll, a stream). That is the moment page-capture tools take a page as loaded. Redirects go on
// under their request's id; the tab's icon, which the browser fetches for itself once the page has
// loaded, is not waited for.
class NetworkActivity
{
public:
    explicit NetworkActivity(SteadyNow now) : m_now(std::move(now)) {}

    // A new navigation: nothing in flight, and its request counts as activity now.
    void reset();
    void event(const QString& method, const QJsonObject& params);

    bool isQuiet() const;
    // How many requests have started since the last reset.
    int requestsStarted() const { return m_started; }

private:
    SteadyNow m_now;
    QSet<QString> m_inFlight;
    std::chrono::steady_clock::time_point m_lastActivity{};
    int m_started = 0;
};
