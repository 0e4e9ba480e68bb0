#pragma once

#include <sys/types.h>

namespace CmdOutput {

// Collects the exit status of a child process of ours so that it leaves no zombie, without ever
// blocking the caller and without a SIGCHLD handler (which would fight with any other code of the
// process that waits for children of its own). A child that has already ended is reaped at once;
// one still running is waited for by a detached thread that does nothing but block in waitpid() on
// that one pid and then ends. Must be called exactly once per child, and nothing else may wait for it.
void reapChild(pid_t pid) noexcept;

} // namespace CmdOutput
