/*
 * Turns a JoinSummary into the words a run ends with. joinedOfItems counts the joined pages
 * against the items and adds how many were taken unfinished; told adds what the cache supplied and
 * how many pages waited for a server.
 */
#include "join/joinreport.h"

QString JoinSummary::joinedOfItems() const
{
    // The singular form depends on items only: 3 joined of 8 reads "3 of 8 pages", 1 of 1 reads "1
    // of 1 page".
    const QString joinedOf =
        (items == 1 ? QStringLiteral("%1 of %2 page") : QStringLiteral("%1 of %2 pages")).arg(joined).arg(items);
    if (unfinished == 0)
        return joinedOf;
    return joinedOf + (unfinished == 1
                           ? QStringLiteral(" (1 taken before it had finished loading)")
                           : QStringLiteral(" (%1 taken before they had finished loading)").arg(unfinished));
}

QString JoinSummary::told() const
{
    QString said;
    const auto pages = [](int n) { return n == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(n); };
    // Updating is checked before resuming. Joined 40 with 37 from the cache gives "(37 unchanged,
    // 3 updated)".
    if (updating)
        said = QStringLiteral("Joined %1 (%2 unchanged, %3 updated)").arg(pages(joined)).arg(fromCache).arg(joined - fromCache);
    else if (resuming)
        said = QStringLiteral("Joined %1 (%2 before the stop, %3 now)").arg(pages(joined)).arg(fromCache).arg(joined - fromCache);
    // Waits alone still get the opening words: "Joined 40 pages; 2 waited for the server".
    if (waited > 0)
        said += (said.isEmpty() ? QStringLiteral("Joined %1; ").arg(pages(joined)) : QStringLiteral("; ")) +
                QStringLiteral("%1 waited for the server").arg(waited);
    return said;
}
