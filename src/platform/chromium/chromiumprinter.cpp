#include "platform/chromium/chromiumprinter.h"

#include "platform/chromium/connectionsource.h"
#include "platform/failure.h"

#include <QScopeGuard>

#include <algorithm>

ChromiumPrinter::ChromiumPrinter(std::weak_ptr<ConnectionSource> browser) : m_browser(std::move(browser)) {}

ChromiumPrinter::~ChromiumPrinter() = default;

PageSession& ChromiumPrinter::session()
{
    const std::shared_ptr<ConnectionSource> browser = m_browser.lock();
    if (!browser)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
    const std::shared_ptr<DevToolsConnection> connection = browser->connection();
    if (!m_session || !m_session->isOpen() || m_session->connection() != connection)
        m_session = std::make_unique<PageSession>(connection, static_cast<PageSession::Listener&>(*this),
                                                  PageSession::Options{.network = false});
    return *m_session;
}

void ChromiumPrinter::pageEvent(const QString& method, const QJsonObject& params)
{
    // A printed document fetches nothing.
    if (method == QLatin1String("Fetch.requestPaused") && m_session)
        m_session->post(QStringLiteral("Fetch.failRequest"),
                        {{QStringLiteral("requestId"), params[QStringLiteral("requestId")]},
                         {QStringLiteral("errorReason"), QStringLiteral("BlockedByClient")}});
}

QStringList ChromiumPrinter::printToPdf(const QString& html, const PrintOptions& options,
                                        const std::function<void(QByteArrayView)>& write)
{
    PageSession& page = session();
    page.call(QStringLiteral("Emulation.setScriptExecutionDisabled"), {{QStringLiteral("value"), true}});
    const QJsonArray everything{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}};
    page.call(QStringLiteral("Fetch.enable"), {{QStringLiteral("patterns"), everything}});
    // However the print ends, the tab fetches again for the next document, and the browser lets go
    // of the stream.
    const auto fetching = qScopeGuard([&page] { page.post(QStringLiteral("Fetch.disable"), {}); });
    page.call(QStringLiteral("Page.setDocumentContent"),
              {{QStringLiteral("frameId"), page.frameId()}, {QStringLiteral("html"), html}});
    page.forgetWorld();
    const std::chrono::milliseconds callTimeout = page.connection()->callTimeout();
    const int world = page.world(callTimeout);
    const DevToolsReply ready =
        page.callForReply(QStringLiteral("Runtime.callFunctionOn"),
                          PageSession::scriptCall(PageScript::PrintReady, {}, true, world), callTimeout);
    const DevToolsReply linked =
        ready.ok ? page.callForReply(QStringLiteral("Runtime.callFunctionOn"),
                                     PageSession::scriptCall(PageScript::PrintLinks, {}, false, world), callTimeout)
                 : ready;
    if (!linked.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser could not prepare the joined page: %1").arg(linked.errorMessage));
    const QStringList standIns =
        linked.result[QStringLiteral("result")][QStringLiteral("value")].toVariant().toStringList();
    // A long document takes long to print; the browser still has to answer in the end.
    const auto printing = std::max(callTimeout, std::chrono::milliseconds(std::chrono::minutes(10)));
    const DevToolsReply printed =
        page.callForReply(QStringLiteral("Page.printToPDF"),
                          {{QStringLiteral("printBackground"), true},
                           {QStringLiteral("paperWidth"), options.paperWidth},
                           {QStringLiteral("paperHeight"), options.paperHeight},
                           {QStringLiteral("generateDocumentOutline"), true},
                           {QStringLiteral("generateTaggedPDF"), true},
                           {QStringLiteral("transferMode"), QStringLiteral("ReturnAsStream")}},
                          printing);
    if (!printed.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser could not print the joined page: %1").arg(printed.errorMessage));
    const QString stream = printed.result[QStringLiteral("stream")].toString();
    const auto closing = qScopeGuard([&page, &stream] {
        page.post(QStringLiteral("IO.close"), {{QStringLiteral("handle"), stream}});
    });
    for (bool end = false; !end;) {
        const QJsonObject piece = page.call(
            QStringLiteral("IO.read"), {{QStringLiteral("handle"), stream}, {QStringLiteral("size"), 4 * 1024 * 1024}});
        const QString data = piece[QStringLiteral("data")].toString();
        write(piece[QStringLiteral("base64Encoded")].toBool() ? QByteArray::fromBase64(data.toLatin1())
                                                              : data.toUtf8());
        end = piece[QStringLiteral("eof")].toBool();
    }
    return standIns;
}
