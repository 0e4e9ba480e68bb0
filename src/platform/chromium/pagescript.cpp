#include "platform/chromium/pagechannel.h"

#include <QFile>

#include <array>

const QString& pageScriptSource(PageScript script)
{
    // In the order of PageScript.
    static const std::array<QString, 7> sources = [] {
        const std::array<const char*, 7> files = {"bodymarkup.js",     "links.js",        "readystate.js",
                                                  "revealmeasures.js", "revealframes.js", "scrollto.js",
                                                  "printready.js"};
        std::array<QString, 7> loaded;
        for (size_t i = 0; i < files.size(); ++i) {
            QFile source(QStringLiteral(":/chromium/scripts/") + QLatin1String(files.at(i)));
            const bool opened = source.open(QIODevice::ReadOnly);
            Q_ASSERT(opened);
            Q_UNUSED(opened);
            loaded.at(i) = QString::fromUtf8(source.readAll());
        }
        return loaded;
    }();
    return sources.at(static_cast<size_t>(script));
}
