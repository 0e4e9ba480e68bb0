#pragma once

// Looks at this test process from outside through /proc: its open descriptors and its children.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace ProcessProbe {

inline int openDescriptorCount()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
            ++count;
    }
    ::closedir(dir);
    return count;
}

struct ProcessStatus
{
    char state = 0; // 0: no such process
    pid_t parent = 0;
};

inline ProcessStatus processStatus(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...", and the name may itself hold blanks and parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return {};
    return {fields.at(0).at(0), static_cast<pid_t>(fields.at(1).toInt())};
}

// Running or stopped, but neither ended nor a zombie.
inline bool isRunning(pid_t pid)
{
    const char state = processStatus(pid).state;
    return state != 0 && state != 'Z' && state != 'X';
}

// Every child of this process, zombies included: a child that has been reaped is not listed.
inline QList<pid_t> childProcesses()
{
    QList<pid_t> children;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && processStatus(static_cast<pid_t>(pid)).parent == self)
            children.append(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    return children;
}

} // namespace ProcessProbe
