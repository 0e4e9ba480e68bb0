/*
 * Creates a folder with its parents, then sets its mode to 0700 so only the owner can read, write
 * or enter it.
 */
#include "platform/privatefolder.h"

#include "platform/failure.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

void makePrivateFolder(const QString& folder)
{
    // mkpath also succeeds for a folder that already exists, so such a folder is narrowed to 0700
    // as well.
    if (!QDir().mkpath(folder) || chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw Failure(Failure::PathAccess, QStringLiteral("The folder %1 cannot be made: %2")
                                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}
