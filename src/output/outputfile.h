#pragma once

#include "platform/termination.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// A file that takes the place of the one at its path only once it has been written whole: it is
// written under a temporary name beside it and renamed over it by commit(). Until then, and
// whenever anything fails, a file already there stays as it was and nothing is left behind. Every
// failure throws Failure naming the path and what the system said ("No space left on device"). A
// program that ends while the file is being written (see Termination) discards it first.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside path (a symbolic link is followed to its target).
    void open(const QString& path);
    void write(QByteArrayView bytes);
    // Puts the written file in place.
    void commit();
    // Drops the file being written, if any.
    void discard();

    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(const QString& what, int error);

    QString m_path;
    QByteArray m_target;    // the file to replace, its links followed
    QByteArray m_temporary; // the file being written
    int m_fd = -1;
    std::optional<Termination::Undo> m_discardAtEnd; // while the temporary file is there
};
