#include "platform/filedialog.h"

#include <QStringList>

QStringList FileDialog::filterEntries(const QString& filter)
{
    // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|": descriptions and patterns alternate.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'));
        QString description = parts.at(i);
        // Most descriptions show their patterns already; Qt reads them from the last parentheses.
        const QString shown = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (description.endsWith(shown))
            description.chop(shown.size() + (description.endsWith(QLatin1Char(' ') + shown) ? 1 : 0));
#ifndef Q_OS_WIN
        // "*.*" is every file on Windows; here it would hide the names without a dot.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
#endif
        entries.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return entries;
}
