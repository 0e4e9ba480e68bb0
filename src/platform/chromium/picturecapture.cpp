/*
 * Records, from Network events, which picture responses a page received and under which addresses,
 * and turns listed pictures into data: addresses. event() maps request ids to their first address,
 * keeps image responses, and sets their sizes or drops them when loading ends. inlined() walks the
 * page's list. For each picture, pictureData asks bytesOf for its bytes, then checks the size and
 * builds the address. A picture that cannot be put in is reported to inlining.kept with its
 * reason.
 */
#include "platform/chromium/picturecapture.h"

#include "platform/chromium/documentcalls.h"
#include "platform/failure.h"

#include <QLocale>

void PictureCapture::reset()
{
    // Clears both maps. m_keeping stays as it was.
    m_requested.clear();
    m_received.clear();
}

void PictureCapture::event(const QString& method, const QJsonObject& params)
{
    // When not keeping, nothing is recorded, so inlined() falls back to the resource tree for
    // every picture.
    if (!m_keeping)
        return;
    const QString requestId = params[QStringLiteral("requestId")].toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        // A redirect goes on under the same id: the address first asked for is the picture's.
        if (!m_requested.contains(requestId))
            m_requested.insert(requestId, params[QStringLiteral("request")][QStringLiteral("url")].toString());
    } else if (method == QLatin1String("Network.responseReceived")) {
        if (params[QStringLiteral("type")].toString() != QLatin1String("Image"))
            return;
        const QJsonObject response = params[QStringLiteral("response")].toObject();
        const Received picture{requestId, response[QStringLiteral("mimeType")].toString()};
        // By the address the page asked for (a picture's currentSrc) and by the one that answered.
        for (const QString& address : {m_requested.value(requestId), response[QStringLiteral("url")].toString()}) {
            // One entry can sit under two addresses. For a request to a that redirected to b, both
            // a and b map to it. An address already taken keeps its first entry.
            if (!address.isEmpty() && !m_received.contains(address))
                m_received.insert(address, picture);
        }
    } else if (method == QLatin1String("Network.loadingFinished") || method == QLatin1String("Network.loadingFailed")) {
        const bool failed = method == QLatin1String("Network.loadingFailed");
        // Walks every entry, since one request can sit under two addresses. A failed load removes
        // them all. A finished one gets its encoded length on each.
        for (auto picture = m_received.begin(); picture != m_received.end();) {
            if (picture->requestId != requestId) {
                ++picture;
            } else if (failed) {
                picture = m_received.erase(picture);
            } else {
                // JSON numbers arrive as double, so the length goes through double before becoming
                // qint64.
                picture->size = static_cast<qint64>(params[QStringLiteral("encodedDataLength")].toDouble());
                ++picture;
            }
        }
    }
}

QJsonObject PictureCapture::inlined(const QJsonArray& listed, const LoadingView::PictureInlining& inlining,
                                    DocumentCalls& calls, const QString& frameId) const
{
    QJsonObject inlined;
    // The resource tree is asked for lazily. If every picture was received, Page.getResourceTree
    // is never called. Once listed, the tree is reused for the rest of the list.
    QHash<QString, QJsonObject> resources; // the document's resources, by address, once asked for
    bool resourcesListed = false;
    for (const QJsonValue& picture : listed) {
        const QString address = picture[QStringLiteral("address")].toString();
        // The reason starts as the broken case. For a picture that is not broken, pictureData
        // clears it and sets its own.
        QString why = QStringLiteral("the page could not show it");
        QString data;
        if (!picture[QStringLiteral("broken")].toBool()) {
            if (!resourcesListed && !m_received.contains(address)) {
                const DevToolsReply tree = calls.call(QStringLiteral("Page.getResourceTree"), {});
                // A refused tree fails the whole read, unlike a single picture's timeout.
                if (!tree.ok)
                    throw Failure(
                        Failure::BrowserFailure,
                        QStringLiteral("The browser refused Page.getResourceTree: %1").arg(tree.errorMessage));
                for (const QJsonValue& resource :
                     tree.result[QStringLiteral("frameTree")][QStringLiteral("resources")].toArray())
                    resources.insert(resource[QStringLiteral("url")].toString(), resource.toObject());
                resourcesListed = true;
            }
            data = pictureData(address, resources, inlining.maxBytes, calls, frameId, why);
        }
        // Empty data means the picture was not put in. When kept is unset, the reason is dropped.
        if (!data.isEmpty())
            inlined.insert(address, data);
        else if (inlining.kept)
            inlining.kept(address, why);
    }
    return inlined;
}

namespace {

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("it is larger than %1")
        .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
}

} // namespace

QString PictureCapture::pictureData(const QString& picture, const QHash<QString, QJsonObject>& resources,
                                    qint64 maxBytes, DocumentCalls& calls, const QString& frameId, QString& why) const
{
    QString type;
    DevToolsReply reply;
    why.clear();
    try {
        reply = bytesOf(picture, resources, maxBytes, calls, frameId, type, why);
    } catch (const Failure& failure) {
        // A page out of time keeps the rest of its pictures as addresses.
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
    const bool base64Encoded = reply.result[QStringLiteral("base64Encoded")].toBool();
    // Network.getResponseBody names it body, Page.getResourceContent content.
    const QString content =
        reply.result[reply.result.contains(QStringLiteral("body")) ? QStringLiteral("body") : QStringLiteral("content")]
            .toString();
    // A text body is encoded as UTF-8 bytes and then to base64.
    const QString base64 = base64Encoded ? content : QString::fromLatin1(content.toUtf8().toBase64());
    // Four characters of base64 for every three bytes.
    if (base64.size() / 4 * 3 > maxBytes) {
        why = tooLarge(maxBytes);
        return {};
    }
    if (type.isEmpty())
        type = QStringLiteral("application/octet-stream");
    return QStringLiteral("data:%1;base64,%2").arg(type, base64);
}

DevToolsReply PictureCapture::bytesOf(const QString& picture, const QHash<QString, QJsonObject>& resources,
                                      qint64 maxBytes, DocumentCalls& calls, const QString& frameId, QString& type,
                                      QString& why) const
{
    const auto received = m_received.constFind(picture);
    if (received != m_received.constEnd()) {
        // The size stays -1 until loading finishes. A response still loading passes this check and
        // is caught later by the base64 length check.
        if (received->size > maxBytes) {
            why = tooLarge(maxBytes);
            return {};
        }
        type = received->mimeType;
        return calls.call(QStringLiteral("Network.getResponseBody"),
                          {{QStringLiteral("requestId"), received->requestId}});
    }
    const QJsonObject resource = resources.value(picture);
    // An unlisted address gives an empty object. A resource of another type at the same address is
    // not used.
    if (resource.isEmpty() || resource[QStringLiteral("type")].toString() != QLatin1String("Image")) {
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
    type = resource[QStringLiteral("mimeType")].toString();
    return calls.call(QStringLiteral("Page.getResourceContent"),
                      {{QStringLiteral("frameId"), frameId}, {QStringLiteral("url"), picture}});
}
