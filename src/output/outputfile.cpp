/*
 * Writes a file under a temporary name beside its target and renames it over the target at commit.
 * open registers a termination undo that discards the temporary file, and write and commit need an
 * open file. discard and every failure close and unlink the temporary file, and fail throws only
 * after discarding.
 */
#include "output/outputfile.h"

#include "platform/failure.h"
#include "platform/termination.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::open(const QString& path)
{
    discard();
    m_path = path;
    const QFileInfo info(path);
    // Through a link, the file it points to is replaced and the link itself is kept.
    m_target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
    if (QFileInfo(QFile::decodeName(m_target)).isDir())
        fail(QStringLiteral("Cannot create"), EISDIR);
    // mkostemp fills in the X's in place, so m_temporary then holds the real name.
    m_temporary = m_target + ".XXXXXX";
    m_fd = mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        fail(QStringLiteral("Cannot create"), error);
    }
    m_discardAtEnd.emplace([this] { discard(); });
    // The file gets the permissions of the one it replaces, or those a new file would get.
    struct stat existing = {};
    mode_t mode = 0;
    if (stat(m_target.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // Reading the umask means setting it, so it is set back at once. With mask 022, a new file
        // gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(m_fd, mode);
}

void OutputFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    while (!bytes.isEmpty()) {
        Termination::endIfRequested();
        const ssize_t written = ::write(m_fd, bytes.data(), static_cast<size_t>(bytes.size()));
        // Retried when interrupted; a partial write carries on past the bytes already written.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(QStringLiteral("Cannot write"), written < 0 ? errno : ENOSPC);
        bytes = bytes.sliced(written);
    }
}

void OutputFile::commit()
{
    if (m_fd < 0)
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    // Some file systems say that the disk is full only here.
    if (fsync(m_fd) != 0 && errno != EINVAL)
        fail(QStringLiteral("Cannot write"), errno);
    const int fd = m_fd;
    // Cleared before close, so that the discard run by fail never closes this descriptor again.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(QStringLiteral("Cannot write"), errno);
    Termination::endIfRequested();
    if (rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(QStringLiteral("Cannot save"), errno);
    m_temporary.clear();
    m_discardAtEnd.reset();
}

void OutputFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        unlink(m_temporary.constData());
    m_temporary.clear();
    m_discardAtEnd.reset();
}

void OutputFile::fail(const QString& what, int error)
{
    discard();
    throw Failure(Failure::numberForError(error),
                  QStringLiteral("%1 %2: %3").arg(what, m_path, QString::fromLocal8Bit(std::strerror(error))));
}
