/*
 * Splits a command line in one pass over its characters. A quote flips quoted and marks an
 * argument begun, unquoted white space closes the argument in progress, and anything else is
 * appended.
 */
#include "console/commandline.h"

namespace CmdOutput {

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    // Separate from current.isEmpty(): "" must still make an (empty) argument.
    bool inArgument = false;
    bool quoted = false;
    for (const QChar c : commandLine) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && c.isSpace()) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // An unclosed quote still ends here, so "a b gives one argument, a b.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace CmdOutput
