/*
 * Starts the command-line joiner. It parses the arguments and answers --help, --version or a usage
 * error before any browser exists. Otherwise it builds one shared Chromium browser and passes
 * JoinCommand::run factories for views and printers, a cookie setter and a sign-in opener over it.
 * Run's status becomes the exit code.
 */
#include "cli/consoleservices.h"
#include "cli/joincommand.h"
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumprinter.h"
#include "platform/chromium/chromiumview.h"
#include "platform/chromium/signinwindow.h"
#include "platform/qt/qteventqueue.h"
#include "platform/termination.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quiltpage-join"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILTPAGE_VERSION));

    // mid(1) drops the program name, since parse expects the arguments without it.
    const JoinCommand::Arguments arguments = JoinCommand::parse(QCoreApplication::arguments().mid(1));
    if (arguments.help) {
        std::fputs(JoinCommand::usage().toLocal8Bit().constData(), stdout);
        return JoinCommand::Success;
    }
    if (arguments.version) {
        std::printf("quiltpage-join %s\n", QUILTPAGE_VERSION);
        return JoinCommand::Success;
    }
    // Checked after help and version, so those two still answer when another argument is unusable;
    // an error here exits with 2.
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "quiltpage-join: %s\nTry 'quiltpage-join --help'.\n",
                     printable(arguments.error).toLocal8Bit().constData());
        return JoinCommand::BadUsage;
    }

    ChromiumBrowser::removeStaleProfiles();
    const auto browser = std::make_shared<ChromiumBrowser>();
    // Ctrl+C, kill, a closed terminal: the browser and its profile go, and so does an unfinished file.
    Termination::install([&browser] { browser->shutdown(); });
    QtEventQueue events;
    // The lambdas capture browser by reference, which holds because run returns before main's
    // locals are destroyed; isatty tells run whether stderr is a terminal.
    return JoinCommand::run(arguments,
                            {[&browser] { return std::make_unique<ChromiumView>(browser); },
                             [&browser] { return std::make_unique<ChromiumPrinter>(browser); }, events,
                             [&browser](const Cookies& cookies) { browser->setCookies(cookies); },
                             SignInWindow::opener(events)},
                            stderr, isatty(STDERR_FILENO) == 1);
}
