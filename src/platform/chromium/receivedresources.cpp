/*
 * Records the pictures, fonts and style sheets a page received, from its Network events, and gives
 * their bytes back as data: addresses or, for style sheets, as text. event() maps request ids to
 * their first address and keeps image, font and stylesheet responses, by type, under both the
 * asked and the answering address. Each public reader makes its own Resources, which lists the
 * resource tree at most once and only when an address was not received. bytesOf takes the response
 * body when a received entry of the asked type exists, else the tree's content. dataOf turns that
 * into a data: address within the size limit.
 */
#include "platform/chromium/receivedresources.h"

#include "platform/chromium/documentcalls.h"
#include "platform/failure.h"

#include <QLocale>

namespace {

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("it is larger than %1")
        .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
}

// The content of a response or resource, as bytes in base64.
QString base64Of(const DevToolsReply& reply)
{
    // Network.getResponseBody names it body, Page.getResourceContent content.
    const QString content =
        reply.result[reply.result.contains(QStringLiteral("body")) ? QStringLiteral("body") : QStringLiteral("content")]
            .toString();
    // Text content is encoded as UTF-8 first, so callers see bytes in base64 either way.
    return reply.result[QStringLiteral("base64Encoded")].toBool() ? content
                                                                  : QString::fromLatin1(content.toUtf8().toBase64());
}

} // namespace

// The document's resources, by address, listed when first asked for.
class ReceivedResources::Resources
{
public:
    Resources(DocumentCalls& calls, const QString& frameId) : m_calls(calls), m_frameId(frameId) {}

    QJsonObject of(const QString& address)
    {
        // The first lookup lists the whole tree. A reader whose addresses were all received never
        // calls Page.getResourceTree.
        if (!m_listed) {
            const DevToolsReply tree = m_calls.call(QStringLiteral("Page.getResourceTree"), {});
            // This Failure is not a timeout, so dataOf does not catch it and it ends the read.
            if (!tree.ok)
                throw Failure(Failure::BrowserFailure,
                              QStringLiteral("The browser refused Page.getResourceTree: %1").arg(tree.errorMessage));
            for (const QJsonValue& resource :
                 tree.result[QStringLiteral("frameTree")][QStringLiteral("resources")].toArray())
                m_byAddress.insert(resource[QStringLiteral("url")].toString(), resource.toObject());
            m_listed = true;
        }
        // An unlisted address gives an empty object.
        return m_byAddress.value(address);
    }
    DevToolsReply content(const QString& address)
    {
        return m_calls.call(QStringLiteral("Page.getResourceContent"),
                            {{QStringLiteral("frameId"), m_frameId}, {QStringLiteral("url"), address}});
    }

private:
    DocumentCalls& m_calls;
    QString m_frameId;
    bool m_listed = false;
    QHash<QString, QJsonObject> m_byAddress;
};

void ReceivedResources::reset()
{
    m_requested.clear();
    m_received.clear();
}

void ReceivedResources::setKeeping(bool pictures, bool styles)
{
    m_keepsPictures = pictures;
    m_keepsStyles = styles;
}

void ReceivedResources::event(const QString& method, const QJsonObject& params)
{
    // With neither kind kept, no event is recorded.
    if (!m_keepsPictures && !m_keepsStyles)
        return;
    const QString requestId = params[QStringLiteral("requestId")].toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        // A redirect goes on under the same id: the address first asked for is the resource's.
        if (!m_requested.contains(requestId))
            m_requested.insert(requestId, params[QStringLiteral("request")][QStringLiteral("url")].toString());
    } else if (method == QLatin1String("Network.responseReceived")) {
        const QString type = params[QStringLiteral("type")].toString();
        // Images are kept with pictures on, while fonts and style sheets are kept only with styles
        // on. Any other type is ignored. For example, when keeping styles only, a Font response is
        // kept and an Image one is not.
        const bool kept = type == QLatin1String("Image")
                              ? m_keepsPictures
                              : m_keepsStyles && (type == QLatin1String("Font") || type == QLatin1String("Stylesheet"));
        if (!kept)
            return;
        const QJsonObject response = params[QStringLiteral("response")].toObject();
        // The type is recorded so that a lookup for one kind rejects an entry of another kind at
        // the same address.
        const Received resource{requestId, type, response[QStringLiteral("mimeType")].toString()};
        // By the address the page asked for (a picture's currentSrc) and by the one that answered.
        for (const QString& address : {m_requested.value(requestId), response[QStringLiteral("url")].toString()}) {
            // The first entry under an address wins. A later request for the same address keeps
            // pointing to the earlier one.
            if (!address.isEmpty() && !m_received.contains(address))
                m_received.insert(address, resource);
        }
    } else if (method == QLatin1String("Network.loadingFinished") || method == QLatin1String("Network.loadingFailed")) {
        const bool failed = method == QLatin1String("Network.loadingFailed");
        // Every entry is walked, since one request can sit under two addresses. A failure removes
        // them all. A finish sets the encoded length on each.
        for (auto resource = m_received.begin(); resource != m_received.end();) {
            if (resource->requestId != requestId) {
                ++resource;
            } else if (failed) {
                resource = m_received.erase(resource);
            } else {
                resource->size = static_cast<qint64>(params[QStringLiteral("encodedDataLength")].toDouble());
                ++resource;
            }
        }
    }
}

QJsonObject ReceivedResources::inlined(const QJsonArray& listed, const LoadingView::PictureInlining& inlining,
                                       DocumentCalls& calls, const QString& frameId) const
{
    QJsonObject inlined;
    // A fresh Resources per call, so the tree is listed anew by each read and reflects the
    // document at that time.
    Resources resources(calls, frameId);
    for (const QJsonValue& picture : listed) {
        const QString address = picture[QStringLiteral("address")].toString();
        QString why = QStringLiteral("the page could not show it");
        QString data;
        // A broken picture keeps the initial reason and is never asked for.
        if (!picture[QStringLiteral("broken")].toBool())
            data = dataOf(address, QStringLiteral("Image"), resources, inlining.maxBytes, calls, why);
        if (!data.isEmpty())
            inlined.insert(address, data);
        else if (inlining.kept)
            inlining.kept(address, why);
    }
    return inlined;
}

QJsonObject ReceivedResources::fonts(const QStringList& addresses, qint64 maxBytes, DocumentCalls& calls,
                                     const QString& frameId) const
{
    QJsonObject fonts;
    Resources resources(calls, frameId);
    // A font that cannot be put in is left out silently, and its reason is dropped.
    for (const QString& address : addresses) {
        QString why;
        const QString data = dataOf(address, QStringLiteral("Font"), resources, maxBytes, calls, why);
        if (!data.isEmpty())
            fonts.insert(address, data);
    }
    return fonts;
}

QJsonObject ReceivedResources::styleSheets(const QStringList& addresses, DocumentCalls& calls,
                                           const QString& frameId) const
{
    QJsonObject sheets;
    Resources resources(calls, frameId);
    for (const QString& address : addresses) {
        QString mimeType;
        QString why;
        const DevToolsReply reply =
            bytesOf(address, QStringLiteral("Stylesheet"), resources, 64 * 1024 * 1024, calls, mimeType, why);
        if (why.isEmpty() && reply.ok)
            sheets.insert(address, QString::fromUtf8(QByteArray::fromBase64(base64Of(reply).toLatin1())));
    }
    return sheets;
}

QString ReceivedResources::dataOf(const QString& address, const QString& type, Resources& resources, qint64 maxBytes,
                                  DocumentCalls& calls, QString& why) const
{
    QString mimeType;
    DevToolsReply reply;
    why.clear();
    try {
        reply = bytesOf(address, type, resources, maxBytes, calls, mimeType, why);
    } catch (const Failure& failure) {
        // A page out of time keeps the rest of its resources as addresses.
        if (failure.number() != Failure::BrowserTimeout)
            throw;
        why = QStringLiteral("its bytes could not be read (%1)").arg(failure.description());
        return {};
    }
    // bytesOf sets a reason and returns a default reply when it decided not to ask.
    if (!why.isEmpty())
        return {};
    if (!reply.ok) {
        why = QStringLiteral("its bytes could not be read (%1)").arg(reply.errorMessage);
        return {};
    }
    const QString base64 = base64Of(reply);
    // Four characters of base64 for every three bytes.
    if (base64.size() / 4 * 3 > maxBytes) {
        why = tooLarge(maxBytes);
        return {};
    }
    if (mimeType.isEmpty())
        mimeType = QStringLiteral("application/octet-stream");
    return QStringLiteral("data:%1;base64,%2").arg(mimeType, base64);
}

DevToolsReply ReceivedResources::bytesOf(const QString& address, const QString& type, Resources& resources,
                                         qint64 maxBytes, DocumentCalls& calls, QString& mimeType, QString& why) const
{
    const auto received = m_received.constFind(address);
    // A received entry of another type is passed over to the tree, which checks the type again. A
    // font address asked for as an Image is then reported as not loaded.
    if (received != m_received.constEnd() && received->type == type) {
        // The size stays -1 until loading finishes. A response still loading passes here and is
        // caught by the base64 length check in dataOf.
        if (received->size > maxBytes) {
            why = tooLarge(maxBytes);
            return {};
        }
        mimeType = received->mimeType;
        return calls.call(QStringLiteral("Network.getResponseBody"),
                          {{QStringLiteral("requestId"), received->requestId}});
    }
    const QJsonObject resource = resources.of(address);
    if (resource.isEmpty() || resource[QStringLiteral("type")].toString() != type) {
        why = QStringLiteral("the page did not load it");
        return {};
    }
    if (resource[QStringLiteral("failed")].toBool() || resource[QStringLiteral("canceled")].toBool()) {
        why = QStringLiteral("the page could not load it");
        return {};
    }
    // A missing contentSize reads as 0 and passes.
    if (resource[QStringLiteral("contentSize")].toDouble() > static_cast<double>(maxBytes)) {
        why = tooLarge(maxBytes);
        return {};
    }
    mimeType = resource[QStringLiteral("mimeType")].toString();
    // Asked for by the main frame and the address, with the frame id given to this Resources.
    return resources.content(address);
}
