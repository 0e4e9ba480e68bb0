#include "join/joinreport.h"

QString JoinSummary::joinedOfItems() const
{
    const QString joinedOf =
        (items == 1 ? QStringLiteral("%1 of %2 page") : QStringLiteral("%1 of %2 pages")).arg(joined).arg(items);
    if (unfinished == 0)
        return joinedOf;
    return joinedOf + (unfinished == 1
                           ? QStringLiteral(" (1 taken before it had finished loading)")
                           : QStringLiteral(" (%1 taken before they had finished loading)").arg(unfinished));
}
