#pragma once

#include "platform/loadingview.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

// How a run waits for servers that ask it to: the answers that ask for a page again later, how long
// to wait first, and the pause a site's robots.txt asks between two requests.

// Whether the answer asks for the page again later: too many requests (429), unavailable for now
// (503), or a connection lost on the way.
bool asksToRetry(const LoadingView::ServerAnswer& answer);
// How many times at most such a page is asked again before it fails.
constexpr int retriesAtMost = 3;

// How long to wait before asking again the attempt-th time (from 0): what the server's Retry-After
// says (seconds, or an HTTP date, from now), else 2 s, 4 s, 8 s ...; never more than limit.
std::chrono::milliseconds retryDelay(const QString& retryAfter, int attempt, const QDateTime& now,
                                     std::chrono::milliseconds limit = std::chrono::minutes(1));

// The Crawl-delay that a robots.txt asks of the robots its group for every robot ("*") names, or
// of ours ("quiltpage", before any other); zero: none.
std::chrono::milliseconds crawlDelay(const QByteArray& robots);
