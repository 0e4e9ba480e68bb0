#pragma once

#include "platform/chromium/chromiumprocess.h"
#include "platform/chromium/devtoolsconnection.h"
#include "platform/cookie.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class EventQueue;

// A visible window of Chromium (the same program as the loading views' browser, not headless) on a
// profile that is kept between runs, in which a person signs in to sites as in any browser. While
// it is open it keeps what cookies it holds: after each response its pages receive, and every
// moment between, since a browser forgets its session cookies as its last window closes. Lives and
// is used on one thread; the browser ends with it.
class SignInWindow final : private DevToolsListener
{
public:
    struct Options
    {
        QString executable;        // as for ChromiumBrowser::Options
        QString profile;           // the kept profile's folder
        bool loopbackOnly = false; // as for ChromiumBrowser::Options, also on with QUILTPAGE_LOOPBACK_ONLY=1
        std::chrono::milliseconds callTimeout{30000};
        std::chrono::milliseconds keepEvery{500}; // how often the cookies are taken between responses
    };

    explicit SignInWindow(Options options);
    ~SignInWindow() override;
    SignInWindow(const SignInWindow&) = delete;
    SignInWindow& operator=(const SignInWindow&) = delete;

    // Opens the window at the address. Throws Failure (BrowserFailure) naming why it cannot be opened
    // (no display, say).
    void open(const QString& address);
    // Serves the event queue until the person has closed the window's last tab (or the browser has
    // ended), then ends the browser, and returns the cookies the window held last.
    Cookies waitUntilClosed(EventQueue& events);

    // Both, as the sign-in of a program needs them: the cookies the window at an address, on a
    // profile, held when the person closed it.
    using Opener = std::function<Cookies(const QString& address, const QString& profile)>;
    static Opener opener(EventQueue& events);

    // The window's own DevTools connection, once open: for tests, which drive the window through it.
    DevToolsConnection& connection() { return *m_connection; }

private:
    // DevToolsListener: the browser's events, and those of the pages attached.
    void event(const QString& method, const QJsonObject& params) override;
    void detached() override {}
    void connectionClosed(const QString&, bool) override {}

    void keepCookies();
    // Ends the browser, asking it to close first so that it keeps its lasting cookies. Never throws.
    void close();

    Options m_options;
    std::unique_ptr<ChromiumProcess> m_process;
    std::unique_ptr<DevToolsConnection> m_connection;
    QSet<QString> m_pages;    // the targets of the window's tabs
    QSet<QString> m_sessions; // the sessions attached to them
    bool m_sawPage = false;
    bool m_keeping = false; // a request for the cookies is under way
    Cookies m_cookies;
};
