#pragma once

#include "platform/chromium/devtoolsconnection.h"
#include "platform/loadingview.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DocumentCalls;

// The pictures a loading page received, taken from its Network events when asked to keep them, and
// put into a read as data: addresses of their bytes: from the responses the page received (they hold
// every picture it loaded), else from its resources (those that came from elsewhere, the memory cache
// of an earlier load; the resource tree does not list them all). Nothing is downloaded again.
class PictureCapture
{
public:
    // A new navigation: nothing received yet.
    void reset();
    void setKeeping(bool keep) { m_keeping = keep; }
    void event(const QString& method, const QJsonObject& params);

    // The data: addresses of the listed pictures ({address, broken}, as the page script lists them),
    // by address. A picture that cannot be put in is told to the inlining as kept, and why.
    QJsonObject inlined(const QJsonArray& listed, const LoadingView::PictureInlining& inlining, DocumentCalls& calls,
                        const QString& frameId) const;

private:
    struct Received
    {
        QString requestId;
        QString mimeType;
        qint64 size = -1; // bytes received, once it has finished
    };

    // The data: address of one picture, or an empty string and why not.
    QString pictureData(const QString& picture, const QHash<QString, QJsonObject>& resources, qint64 maxBytes,
                        DocumentCalls& calls, const QString& frameId, QString& why) const;
    // Asks for its bytes, and says its type; or says why they are not asked for.
    DevToolsReply bytesOf(const QString& picture, const QHash<QString, QJsonObject>& resources, qint64 maxBytes,
                          DocumentCalls& calls, const QString& frameId, QString& type, QString& why) const;

    bool m_keeping = false;
    QHash<QString, QString> m_requested; // request id -> the address it first asked for
    QHash<QString, Received> m_received; // by the address asked for, and by the one that answered
};
