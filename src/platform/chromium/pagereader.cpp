#include "platform/chromium/pagereader.h"

#include "platform/chromium/documentcalls.h"
#include "platform/chromium/navigation.h"
#include "platform/chromium/picturecapture.h"
#include "platform/failure.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

Failure noBody(const QString& address)
{
    return Failure(Failure::ObjectMissing, QStringLiteral("The document of %1 has no body").arg(address));
}

} // namespace

PageRead PageReader::read(const LoadingView::ReadOptions& options, const QString& frameId)
{
    QJsonObject request{{QStringLiteral("mainOnly"), options.mainOnly},
                        {QStringLiteral("forShaping"), options.forShaping},
                        {QStringLiteral("loadedAddress"), m_navigation.loadedAddress()}};
    if (options.pictures) {
        const QJsonValue listed = m_calls.runScript(
            PageScript::BodyMarkup,
            {QJsonObject{{QStringLiteral("pictures"), true}, {QStringLiteral("mainOnly"), options.mainOnly}}});
        if (!listed.isArray())
            throw noBody(m_navigation.address());
        request.insert(QStringLiteral("inline"),
                       m_pictures.inlined(listed.toArray(), *options.pictures, m_calls, frameId));
    }
    const QJsonObject read = m_calls.runScript(PageScript::BodyMarkup, {request}).toObject();
    if (read.isEmpty())
        throw noBody(m_navigation.address());
    PageRead page{read[QStringLiteral("markup")].toString(), read[QStringLiteral("title")].toString(),
                  read[QStringLiteral("addresses")].toVariant().toStringList(),
                  read[QStringLiteral("names")].toVariant().toStringList()};
    page.heading = read[QStringLiteral("heading")].toString();
    static const QHash<QString, Reference::Kind> kinds = {{QStringLiteral("name"), Reference::Name},
                                                          {QStringLiteral("fragment"), Reference::Fragment},
                                                          {QStringLiteral("list"), Reference::NameList},
                                                          {QStringLiteral("css"), Reference::CssUrls},
                                                          {QStringLiteral("link"), Reference::Link}};
    static const QHash<QString, Reference::Written> writtenAs = {{QStringLiteral("attribute"), Reference::InAttribute},
                                                                 {QStringLiteral("text"), Reference::AsText},
                                                                 {QStringLiteral("raw"), Reference::AsRawText}};
    for (const QJsonValue& found : read[QStringLiteral("references")].toArray())
        page.references.append(
            {kinds.value(found[QStringLiteral("kind")].toString()), found[QStringLiteral("at")].toInteger(),
             found[QStringLiteral("length")].toInteger(), found[QStringLiteral("value")].toString(),
             writtenAs.value(found[QStringLiteral("written")].toString()),
             found[QStringLiteral("linkTarget")].toString(), found[QStringLiteral("fragment")].toString()});
    return page;
}

LoadingView::PageLinks PageReader::links()
{
    const QJsonObject found = m_calls.runScript(PageScript::Links).toObject();
    LoadingView::PageLinks links{found[QStringLiteral("address")].toString(), {}};
    for (const QJsonValue& link : found[QStringLiteral("links")].toArray())
        links.links.append(link.toString());
    return links;
}
