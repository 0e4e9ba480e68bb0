#include "platform/fileexists.h"

#include <QDateTime>
#include <QFileInfo>

namespace Main {

bool FileExists(const QString& path) noexcept
{
    try {
        // Qt prints a warning for a name with a NUL in it before refusing it; no file has such a name.
        if (path.isEmpty() || path.contains(QChar(u'\0')))
            return false;
        // "name/" never names a file, even where the system would resolve it.
        if (path.endsWith(u'/'))
            return false;
#ifdef Q_OS_WIN
        if (path.endsWith(u'\\'))
            return false;
#endif
        // Only regular files: opening a pipe would block the import until someone writes to it.
        const QFileInfo info(path);
        return info.isFile() && info.lastModified().isValid();
    } catch (...) {
        return false;
    }
}

} // namespace Main
