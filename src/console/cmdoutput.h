#pragma once

#include <QString>

#include <chrono>
#include <optional>

class EventQueue;

namespace CmdOutput {

// Runs a console command line as a hidden child process and returns what it writes to its standard
// output, its standard error or both (through one pipe, in the order written), once every writer has
// closed the pipe.
//
// - commandLine: program name first, split as a prompt would (see splitCommandLine()) but handed to
//   no shell; the program is found by the usual PATH search. The child gets the caller's environment
//   and working folder, /dev/null as standard input and on any stream that is not captured, runs in
//   a process group of its own, and inherits no other descriptor of ours.
// - Blocking: reads 1024 bytes at a time and serves events.yield() before each read; a read blocks
//   until the child writes or closes its output. The child may still be running on return (it closed
//   its output early): it is not waited for, and it is reaped once it ends (no zombie is left).
// - limit: when given, the child's process group is killed once that much time has passed since the
//   call began, and the output read so far is returned. Without it the call waits as long as the
//   child keeps its output open, so every caller that must not hang passes one.
// - Text: decoded as UTF-8 with the state kept across reads, so a character split between two reads
//   stays whole; a character cut off by the end of the output becomes U+FFFD. convertOem changes
//   nothing here: console and program text share one encoding on this system.
// - Results: the captured text; an empty string if the pipe cannot be made; the text "Failed to
//   create process, check the path of the command line." if the child cannot be started (program not
//   found or not executable, empty command line). Nothing is shown to the user.
// - Throws Failure number 5 (Failure::InvalidArgument) when neither stream is to be captured, before
//   anything is started.
QString CaptureConsoleOutput(const QString& commandLine, bool captureOutput, bool captureError, bool convertOem,
                             EventQueue& events, std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace CmdOutput
