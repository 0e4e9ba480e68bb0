#pragma once

#include "platform/chromium/connectionsource.h"
#include "platform/cookie.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class ChromiumProcess;
class DevToolsConnection;

// One headless Chromium shared by the browser views, driven over the DevTools pipe (never a TCP
// port). The process starts when a view first asks for the connection; when it dies, the calls
// waiting on it fail naming that, and the next request for the connection starts a new one. Each
// start has a connection of its own: those who hold one (the pages made in that browser) keep it,
// closed, once the browser has gone. The owner of the browser holds it by a shared pointer and
// the views by a weak one: a view that outlives its browser finds it gone. Lives and is used on
// one thread, which must outlive it.
class ChromiumBrowser final : public ConnectionSource
{
public:
    struct Options
    {
        // Empty: $QUILTPAGE_CHROMIUM, then /usr/lib/chromium/chromium, then the usual names on PATH.
        QString executable;
        // Resolves no host name but localhost (also on when QUILTPAGE_LOOPBACK_ONLY=1): for tests.
        bool loopbackOnly = false;
        // The deadline of every call to the browser.
        std::chrono::milliseconds callTimeout{30000};
    };

    ChromiumBrowser();
    explicit ChromiumBrowser(Options options);
    ~ChromiumBrowser() override;

    // The connection to the running browser; a browser is started first when none runs (or the
    // last one has died). Throws Failure (BrowserFailure) naming why none can run.
    std::shared_ptr<DevToolsConnection> connection() override;

    // Ends the browser's process group and removes its profile; from then on no browser starts
    // again and the calls fail. Callable early and more than once.
    void shutdown();
    bool isShutDown() const override { return m_shutDown; }

    // The cookies every page starts with, in place of those the pages have set so far: given to the
    // browser that runs, and to each one that starts. A cookie the browser refuses is left out.
    // Throws Failure when the running browser does not take them.
    void setCookies(Cookies cookies);

    qint64 processId() const;    // 0 while no browser runs
    QString profilePath() const; // empty while no browser runs
    // The addresses of the browser's open pages (tabs), for diagnostics and tests. Throws Failure
    // when no browser runs.
    QStringList pageAddresses();

    // Removes the profiles that earlier runs left behind and whose owner process is gone.
    static void removeStaleProfiles();

private:
    bool isRunning() const;
    void start();
    // Ends the process (it died, or is being shut down), for this reason.
    void endBrowser(const QString& reason);
    QString endedReason();
    void giveCookies();

    Options m_options;
    Cookies m_cookies;
    std::unique_ptr<ChromiumProcess> m_process;
    std::shared_ptr<DevToolsConnection> m_connection;
    bool m_shutDown = false;
    QString m_unavailable;   // why no browser runs
    QString m_endedHow;      // how the last browser ended by itself ("exit status 1")
    QString m_lastErrorLine; // and the last line it wrote to its standard error then
};
