#pragma once

#include "platform/chromium/pagesession.h"
#include "platform/printer.h"

#include <memory>
#include <optional>

class ConnectionSource;

// Prints with the shared Chromium, in a tab of its own that never navigates: the document is made
// from the markup in it, with its scripts off and every request it would make failed, so that it runs
// nothing and fetches nothing; its pictures are decoded and its fonts loaded before it is printed, and
// the PDF comes as a stream, read in pieces. The tab is made at the first print (starting the browser
// when none runs) and closed with the printer. A browser gone makes the print fail, naming that.
class ChromiumPrinter final : public Printer, private PageSession::Listener
{
public:
    explicit ChromiumPrinter(std::weak_ptr<ConnectionSource> browser);
    ~ChromiumPrinter() override;

    void start(const QString& html, const PrintOptions& options) override;
    bool isDone() override;
    QStringList finish(const std::function<void(QByteArrayView)>& write) override;

private:
    // Each sheet's margins, in inches (Chromium's own).
    static constexpr double Margin = 0.4;

    void pageEvent(const QString& method, const QJsonObject& params) override;
    void pageCrashed() override {}
    void pageEnded(PageSession::Ended, const QString&) override {}
    PageSession& session();

    std::weak_ptr<ConnectionSource> m_browser;
    std::unique_ptr<PageSession> m_session;
    // The print under way: its stand-ins, and the browser's answer once it has come.
    QStringList m_standIns;
    std::shared_ptr<std::optional<DevToolsReply>> m_printed;
};
