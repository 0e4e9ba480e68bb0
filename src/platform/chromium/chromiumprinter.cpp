/*
 * Prints an HTML document to PDF in a tab of the shared browser, through a PageSession that is
 * re-made whenever the browser's connection changes. start() loads the markup with scripts off and
 * every request failed, runs the print scripts in print media at the sheet's size, and posts
 * Page.printToPDF without waiting. isDone() pumps the connection until that answer arrives.
 * finish() waits for the answer, reads the PDF stream in pieces into write(), and returns the
 * names the link script reported. finish() must follow start(): without a pending print it throws.
 */
#include "platform/chromium/chromiumprinter.h"

#include "platform/chromium/connectionsource.h"
#include "platform/failure.h"

#include <QScopeGuard>

#include <algorithm>

// Held weakly, so a printer that outlives its browser fails with "shut down" rather than keeping
// the browser alive.
ChromiumPrinter::ChromiumPrinter(std::weak_ptr<ConnectionSource> browser) : m_browser(std::move(browser)) {}

ChromiumPrinter::~ChromiumPrinter() = default;

PageSession& ChromiumPrinter::session()
{
    const std::shared_ptr<ConnectionSource> browser = m_browser.lock();
    if (!browser)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
    const std::shared_ptr<DevToolsConnection> connection = browser->connection();
    // A new session is made when there is none, when it has closed, or when the browser restarted
    // and gave a different connection.
    if (!m_session || !m_session->isOpen() || m_session->connection() != connection)
        m_session = std::make_unique<PageSession>(connection, static_cast<PageSession::Listener&>(*this),
                                                  PageSession::Options{.network = false});
    return *m_session;
}

// With Fetch enabled for every address, each request of the document pauses here and is refused.
void ChromiumPrinter::pageEvent(const QString& method, const QJsonObject& params)
{
    // A printed document fetches nothing.
    if (method == QLatin1String("Fetch.requestPaused") && m_session)
        m_session->post(QStringLiteral("Fetch.failRequest"),
                        {{QStringLiteral("requestId"), params[QStringLiteral("requestId")]},
                         {QStringLiteral("errorReason"), QStringLiteral("BlockedByClient")}});
}

void ChromiumPrinter::start(const QString& html, const PrintOptions& options)
{
    PageSession& page = session();
    // An earlier print's pending answer is dropped before this one starts.
    m_printed.reset();
    page.call(QStringLiteral("Emulation.setScriptExecutionDisabled"), {{QStringLiteral("value"), true}});
    const QJsonArray everything{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}};
    // Pattern "*" pauses every request, so the document loads nothing from the network.
    page.call(QStringLiteral("Fetch.enable"), {{QStringLiteral("patterns"), everything}});
    page.call(QStringLiteral("Page.setDocumentContent"),
              {{QStringLiteral("frameId"), page.frameId()}, {QStringLiteral("html"), html}});
    // The new document replaces the old one, so the script world of the old one no longer applies.
    page.forgetWorld();
    const std::chrono::milliseconds callTimeout = page.connection()->callTimeout();
    const int world = page.world(callTimeout);
    // Its pictures and fonts ready, laid out so that it prints (as it prints: for print, in a window
    // of the sheet's column), its names destinations (the last script's answer).
    constexpr double cssPixelsAnInch = 96;
    page.call(QStringLiteral("Emulation.setEmulatedMedia"), {{QStringLiteral("media"), QStringLiteral("print")}});
    // The viewport is the sheet minus both margins, in CSS pixels: an 8.5-inch width with a
    // 0.5-inch margin gives (8.5 - 1) × 96 = 720.
    page.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
              {{QStringLiteral("width"), qRound((options.paperWidth - 2 * Margin) * cssPixelsAnInch)},
               {QStringLiteral("height"), qRound((options.paperHeight - 2 * Margin) * cssPixelsAnInch)},
               {QStringLiteral("deviceScaleFactor"), 1},
               {QStringLiteral("mobile"), false}});
    DevToolsReply linked;
    // Only PrintReady is awaited, for pictures and fonts. The loop stops at the first failing
    // script, and linked then holds that failure.
    for (const auto& [script, awaited] :
         {std::pair{PageScript::PrintReady, true}, std::pair{PageScript::PrintLayout, false},
          std::pair{PageScript::PrintLinks, false}}) {
        linked = page.callForReply(QStringLiteral("Runtime.callFunctionOn"),
                                   PageSession::scriptCall(script, {}, awaited, world), callTimeout);
        if (!linked.ok)
            break;
    }
    // The emulation is undone before the failure check, so the tab is left as it was on either
    // path.
    page.call(QStringLiteral("Emulation.clearDeviceMetricsOverride"), {});
    page.call(QStringLiteral("Emulation.setEmulatedMedia"), {{QStringLiteral("media"), QString()}});
    if (!linked.ok) {
        // On failure, fetching is turned back on here, because no finish() will run to do it.
        page.post(QStringLiteral("Fetch.disable"), {});
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser could not prepare the joined page: %1").arg(linked.errorMessage));
    }
    // The value of the last script, PrintLinks: a list of strings that finish() hands back.
    m_standIns = linked.result[QStringLiteral("result")][QStringLiteral("value")].toVariant().toStringList();
    // The answer is kept by the print it belongs to: a printer that is gone, or has started another,
    // does not hear it.
    auto printed = std::make_shared<std::optional<DevToolsReply>>();
    m_printed = printed;
    page.post(QStringLiteral("Page.printToPDF"),
              {{QStringLiteral("printBackground"), true},
               {QStringLiteral("paperWidth"), options.paperWidth},
               {QStringLiteral("paperHeight"), options.paperHeight},
               {QStringLiteral("marginLeft"), Margin},
               {QStringLiteral("marginRight"), Margin},
               {QStringLiteral("marginTop"), Margin},
               {QStringLiteral("marginBottom"), Margin},
               {QStringLiteral("generateDocumentOutline"), true},
               {QStringLiteral("generateTaggedPDF"), true},
               {QStringLiteral("transferMode"), QStringLiteral("ReturnAsStream")}},
              [printed](const DevToolsReply& reply) { *printed = reply; });
}

bool ChromiumPrinter::isDone()
{
    // With nothing pending, isDone() reports done, and so it does after finish() has taken the
    // print.
    if (!m_printed)
        return true;
    if (m_session)
        m_session->connection()->pump();
    return m_printed->has_value();
}

QStringList ChromiumPrinter::finish(const std::function<void(QByteArrayView)>& write)
{
    if (!m_printed)
        throw Failure(Failure::BrowserFailure, QStringLiteral("Nothing is being printed"));
    PageSession& page = session();
    // However the print ends, the tab fetches again for the next document, and the browser lets go
    // of the stream.
    const auto fetching = qScopeGuard([&page] { page.post(QStringLiteral("Fetch.disable"), {}); });
    // Moved out, so m_printed is empty after finish() whether it returns or throws.
    const std::shared_ptr<std::optional<DevToolsReply>> printed = std::move(m_printed);
    // A long document takes long to print; the browser still has to answer in the end. Meanwhile
    // the window paints, and closing it ends the program.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::max(page.connection()->callTimeout(), std::chrono::milliseconds(std::chrono::minutes(10)));
    if (!page.connection()->waitUntil([&printed] { return printed->has_value(); }, deadline)) {
        // A closed connection reports the browser's reason; an open one means the deadline passed.
        if (!page.connection()->isOpen())
            throw Failure(Failure::BrowserFailure, QStringLiteral("The browser could not print the joined page: %1")
                                                       .arg(page.connection()->closedReason()));
        throw Failure(Failure::BrowserTimeout, QStringLiteral("The browser did not print the joined page in time"));
    }
    const DevToolsReply& reply = **printed;
    if (!reply.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser could not print the joined page: %1").arg(reply.errorMessage));
    const QString stream = reply.result[QStringLiteral("stream")].toString();
    const auto closing = qScopeGuard([&page, &stream] {
        page.post(QStringLiteral("IO.close"), {{QStringLiteral("handle"), stream}});
    });
    for (bool end = false; !end;) {
        // The stream is read in pieces of at most 4 MiB until the browser reports eof.
        const QJsonObject piece = page.call(
            QStringLiteral("IO.read"), {{QStringLiteral("handle"), stream}, {QStringLiteral("size"), 4 * 1024 * 1024}});
        const QString data = piece[QStringLiteral("data")].toString();
        // Each piece is base64-decoded when the browser marks it so, and otherwise taken as UTF-8
        // text.
        write(piece[QStringLiteral("base64Encoded")].toBool() ? QByteArray::fromBase64(data.toLatin1())
                                                              : data.toUtf8());
        end = piece[QStringLiteral("eof")].toBool();
    }
    return m_standIns;
}
