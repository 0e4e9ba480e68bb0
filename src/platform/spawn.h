#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// Starting a child program: the one way this program starts one (the browser, a console command).
// The child runs in a process group of its own, with the default action for every signal and none
// blocked (this program ignores SIGPIPE, which a child would otherwise inherit), and gets no
// descriptor of ours but those it is given. start() blocks only until the child has started its
// program or failed to; the caller owns the child from then on (it must reap it).
namespace Spawn {

// A descriptor of the child that reads and writes /dev/null.
inline constexpr int NullDevice = -1;
inline constexpr qsizetype MostDescriptors = 64;

struct Request
{
    QString program;            // a path, or a name looked up on PATH as a shell would
    QStringList arguments = {}; // after the program's own name
    // The child's environment, each "NAME=value"; none: this program's.
    std::optional<QList<QByteArray>> environment = std::nullopt;
    // What the child's descriptors 0, 1, 2, ... are: a descriptor of ours copied there, or NullDevice.
    QList<int> descriptors = {NullDevice, NullDevice, NullDevice};
    // Killed once the thread that started it ends, should this program die without ending it.
    bool endsWithUs = false;
};

// Returns the child's process id. Throws Failure naming the program and the system's reason
// ("No such file or directory", "Permission denied", "Too many open files") when it cannot be
// started; no child is left then.
pid_t start(const Request& request);

} // namespace Spawn
