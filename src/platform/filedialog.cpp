#include "platform/filedialog.h"

#include <QStringList>

QStringList FileDialog::filterEntries(const QString& filter)
{
    // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|": descriptions and patterns alternate.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
        // Qt reads the patterns from the entry's last parentheses; most descriptions already show them.
        entries.append(parts.at(i).endsWith(shown) ? parts.at(i) : parts.at(i) + QLatin1Char(' ') + shown);
    }
    return entries;
}
