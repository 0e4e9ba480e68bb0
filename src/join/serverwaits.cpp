/*
 * Decides how long a run waits for a server: whether an answer asks for the page again, the delay
 * before each new try (from Retry-After, else a doubling backoff, capped by a limit), and the
 * Crawl-delay a robots.txt asks. The functions keep no state: the caller passes the attempt number
 * and the current time.
 */
#include "join/serverwaits.h"

#include <QList>

#include <algorithm>
#include <cmath>

bool asksToRetry(const LoadingView::ServerAnswer& answer)
{
    return answer.dropped || answer.status == 429 || answer.status == 503;
}

std::chrono::milliseconds retryDelay(const QString& retryAfter, int attempt, const QDateTime& now,
                                     std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    // The backoff doubles from 2 s: attempt 0 gives 2 s and attempt 3 gives 16 s. The clamp stops
    // the shift at 10 (2048 s before the limit applies) and keeps a negative attempt at 2 s.
    milliseconds delay = seconds(2) * (1 << std::clamp(attempt, 0, 10));
    bool isNumber = false;
    const qint64 seconds = retryAfter.toLongLong(&isNumber);
    if (isNumber) {
        // A negative number of seconds means no wait, not a negative one.
        delay = std::chrono::seconds(std::max<qint64>(seconds, 0));
    } else {
        // HTTP dates are RFC 1123's, with GMT for their zone.
        QString date = retryAfter.trimmed();
        // The trailing zone name becomes the numeric offset +0000 before the text is read as an
        // RFC 2822 date.
        if (date.endsWith(QLatin1String(" GMT")))
            date = date.chopped(4) + QLatin1String(" +0000");
        const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
        // An unreadable value keeps the backoff delay. A date already past gives zero.
        if (when.isValid())
            delay = milliseconds(std::max<qint64>(now.msecsTo(when), 0));
    }
    // The limit caps both kinds: with the default, a server asking for an hour is waited on for
    // one minute.
    return std::min(delay, limit);
}

std::chrono::milliseconds crawlDelay(const QByteArray& robots)
{
    // Groups: one or more User-agent lines, then their rules.
    double everyone = -1;
    // -1 means that no Crawl-delay has been seen yet for that kind of agent.
    double ours = -1;
    QList<QByteArray> agents;
    bool inRules = false;
    for (QByteArray line : robots.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray field = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (field == "user-agent") {
            // A User-agent line that follows rules starts a new group. User-agent lines in a row
            // add agents to one group.
            if (inRules)
                agents.clear();
            inRules = false;
            agents.append(value.toLower());
            continue;
        }
        // Any other field, even an unknown one, ends the group's User-agent lines.
        inRules = true;
        if (field != "crawl-delay")
            continue;
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || seconds < 0)
            continue;
        // A later Crawl-delay for the same agent replaces an earlier one. Agent names were
        // lowercased, so "QuiltPage" matches.
        for (const QByteArray& agent : std::as_const(agents)) {
            if (agent == "*")
                everyone = seconds;
            else if (agent.startsWith("quiltpage"))
                ours = seconds;
        }
    }
    // Our own delay wins even when it is smaller than everyone's. With neither, the delay is zero.
    // It is capped at 3600 s, so "Crawl-delay: 1.5" gives 1500 ms.
    const double seconds = ours >= 0 ? ours : std::max(everyone, 0.0);
    return std::chrono::milliseconds(std::llround(std::min(seconds, 3600.0) * 1000));
}
