#pragma once

#include "platform/chromium/devtoolsconnection.h"
#include "platform/loadingview.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class DocumentCalls;

// The resources a loading page received (pictures; fonts and style sheets), taken from its Network
// events when asked to keep them, and given for a read: their bytes as data: addresses, or their
// text. They come from the responses the page received (which hold every one it loaded), else from
// its resources (those that came from elsewhere, the memory cache of an earlier load; the resource
// tree does not list them all). Nothing is downloaded again.
class ReceivedResources
{
public:
    // A new navigation: nothing received yet.
    void reset();
    // Which kinds it keeps from the next navigation on.
    void setKeeping(bool pictures, bool styles);
    void event(const QString& method, const QJsonObject& params);

    // The data: addresses of the listed pictures ({address, broken}, as the page script lists them),
    // by address. A picture that cannot be put in is told to the inlining as kept, and why.
    QJsonObject inlined(const QJsonArray& listed, const LoadingView::PictureInlining& inlining, DocumentCalls& calls,
                        const QString& frameId) const;
    // The data: addresses of those of these fonts that the page received, by address.
    QJsonObject fonts(const QStringList& addresses, qint64 maxBytes, DocumentCalls& calls,
                      const QString& frameId) const;
    // The text of those of these style sheets that the page received, by address.
    QJsonObject styleSheets(const QStringList& addresses, DocumentCalls& calls, const QString& frameId) const;

private:
    struct Received
    {
        QString requestId;
        QString type; // the protocol's resource type: Image, Font, Stylesheet
        QString mimeType;
        qint64 size = -1; // bytes received, once it has finished
    };
    class Resources;

    // The data: address of one resource of that type, or an empty string and why not.
    QString dataOf(const QString& address, const QString& type, Resources& resources, qint64 maxBytes,
                   DocumentCalls& calls, QString& why) const;
    // Asks for its bytes, and says its media type; or says why they are not asked for.
    DevToolsReply bytesOf(const QString& address, const QString& type, Resources& resources, qint64 maxBytes,
                          DocumentCalls& calls, QString& mimeType, QString& why) const;

    bool m_keepsPictures = false;
    bool m_keepsStyles = false;
    QHash<QString, QString> m_requested; // request id -> the address it first asked for
    QHash<QString, Received> m_received; // by the address asked for, and by the one that answered
};
