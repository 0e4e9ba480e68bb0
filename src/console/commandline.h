#pragma once

#include <QString>
#include <QStringList>

namespace CmdOutput {

// Splits a command line the way it is typed at a prompt, program name first: white space separates
// arguments and double quotes group, so `"my tool" -x "a b"` is {my tool, -x, a b}. A quote may start
// or end anywhere within an argument (a"b c"d is one argument, ab cd), "" is an empty argument, and
// an unclosed quote runs to the end of the line. There are no other escapes: the line holds no
// variables, globs, redirections or pipes, since no shell ever sees it.
QStringList splitCommandLine(const QString& commandLine);

} // namespace CmdOutput
