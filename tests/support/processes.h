#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// What /proc tells of processes, for tests that look at the browser's.
namespace Processes {

// Fields 3 onwards of /proc/<pid>/stat (the state first), or none when there is no such process.
inline QList<QByteArray> statFields(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

inline QByteArray commandLine(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes that still run (zombies do not count) whose field at index (from statFields) is
// value, and whose command line holds argument when one is given.
inline QStringList liveProcessesWith(int index, qint64 value, const QByteArray& argument = {})
{
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() <= index || fields.at(index).toLongLong() != value || fields.at(0) == "Z")
            continue;
        if (argument.isEmpty() || commandLine(pid).contains(argument))
            found.append(pid);
    }
    return found;
}

// The live members of a process group, or those of them whose command line holds argument.
inline QStringList liveGroupMembers(qint64 group, const QByteArray& argument = {})
{
    return liveProcessesWith(2, group, argument);
}

// The live children of a process.
inline QStringList liveChildren(qint64 parent)
{
    return liveProcessesWith(1, parent);
}

} // namespace Processes
