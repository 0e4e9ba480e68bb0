#include "platform/chromium/pagereader.h"

#include "platform/chromium/documentcalls.h"
#include "platform/chromium/navigation.h"
#include "platform/chromium/receivedresources.h"
#include "platform/failure.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

Failure noBody(const QString& address)
{
    return Failure(Failure::ObjectMissing, QStringLiteral("The document of %1 has no body").arg(address));
}

} // namespace

PageRead PageReader::read(const LoadingView::ReadOptions& options, const QString& frameId)
{
    std::optional<PageStyles> styles;
    if (options.pageStyles)
        styles = readStyles(options.pictures, frameId);
    using Unmarked = LoadingView::ReadOptions::Unmarked;
    QJsonObject request{{QStringLiteral("mainOnly"), options.mainOnly},
                        {QStringLiteral("forShaping"), options.forShaping},
                        {QStringLiteral("pageStyles"), options.pageStyles},
                        {QStringLiteral("withoutPermalinks"), options.withoutPermalinks},
                        {QStringLiteral("siteBars"), options.mainOnly && options.unmarked == Unmarked::Blocks},
                        {QStringLiteral("loadedAddress"), m_navigation.loadedAddress()}};
    if (options.mainOnly && options.unmarked == Unmarked::Guess)
        request.insert(QStringLiteral("guessMain"), true);
    if (options.pictures)
        request.insert(QStringLiteral("pictures"), true);
    QJsonObject read = m_calls.runScript(PageScript::BodyMarkup, {request}).toObject();
    if (options.pictures && !read.isEmpty()) {
        // The page has been read; what its pictures need is their bytes, then the read is finished
        // with them, without looking at the page again.
        const QJsonObject data =
            m_received.inlined(read[QStringLiteral("pictures")].toArray(), *options.pictures, m_calls, frameId);
        read = m_calls
                   .runScript(PageScript::BodyMarkup,
                              {QJsonObject{{QStringLiteral("finish"), read[QStringLiteral("token")]},
                                           {QStringLiteral("inline"), data}}})
                   .toObject();
    }
    if (read.isEmpty())
        throw noBody(m_navigation.address());
    PageRead page{read[QStringLiteral("markup")].toString(), read[QStringLiteral("title")].toString(),
                  read[QStringLiteral("addresses")].toVariant().toStringList(),
                  read[QStringLiteral("names")].toVariant().toStringList()};
    page.heading = read[QStringLiteral("heading")].toString();
    page.language = read[QStringLiteral("language")].toString();
    page.author = read[QStringLiteral("author")].toString();
    page.asksForPassword = read[QStringLiteral("asksForPassword")].toBool();
    page.styles = std::move(styles);
    const QString mainContent = read[QStringLiteral("mainContent")].toString();
    page.mainContent = mainContent == u"marked"_s    ? PageRead::Marked
                       : mainContent == u"guessed"_s ? PageRead::Guessed
                                                     : PageRead::Body;
    for (const QJsonValue& block : read[QStringLiteral("blocks")].toArray())
        page.blocks.append({block[QStringLiteral("at")].toInteger(), block[QStringLiteral("length")].toInteger(),
                            block[QStringLiteral("run")].toInt(), block[QStringLiteral("place")].toString(),
                            block[QStringLiteral("fromStart")].toInt(), block[QStringLiteral("fromEnd")].toInt(),
                            block[QStringLiteral("markup")].toString(), block[QStringLiteral("text")].toString(),
                            block[QStringLiteral("textLength")].toInteger(),
                            block[QStringLiteral("linkTexts")].toVariant().toStringList()});
    page.textLength = read[QStringLiteral("textLength")].toInteger();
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

namespace {

QStringList stringsOf(const QJsonValue& list)
{
    return list.toVariant().toStringList();
}

PageStyles::Attributes attributesOf(const QJsonValue& pairs)
{
    PageStyles::Attributes attributes;
    for (const QJsonValue& pair : pairs.toArray())
        attributes.append({pair[0].toString(), pair[1].toString()});
    return attributes;
}

} // namespace

PageStyles PageReader::readStyles(const LoadingView::PictureInlining* pictures, const QString& frameId)
{
    // What the sheets need from outside: the text of those the page may not read (another site's,
    // which may import more), the fonts, and with pictures, the pictures.
    QJsonObject given;
    QJsonObject needs;
    for (int round = 0; round < 4; ++round) {
        needs = m_calls
                    .runScript(PageScript::PageStyles,
                               {QJsonObject{{QStringLiteral("list"), true}, {QStringLiteral("given"), given}}})
                    .toObject();
        const QStringList unreadable = stringsOf(needs[QStringLiteral("unreadable")]);
        if (unreadable.isEmpty())
            break;
        const QJsonObject texts = m_received.styleSheets(unreadable, m_calls, frameId);
        if (texts.isEmpty())
            break;
        for (auto text = texts.constBegin(); text != texts.constEnd(); ++text)
            given.insert(text.key(), text.value());
    }
    const qint64 largest = pictures ? pictures->maxBytes : 16 * 1024 * 1024;
    QJsonObject dataAddresses = m_received.fonts(stringsOf(needs[QStringLiteral("fonts")]), largest, m_calls, frameId);
    if (pictures) {
        QJsonArray listed;
        for (const QString& picture : stringsOf(needs[QStringLiteral("pictures")]))
            listed.append(QJsonObject{{QStringLiteral("address"), picture}});
        // The pictures of sheets that the page did not show go unsaid: sheets name many.
        const QJsonObject data = m_received.inlined(listed, {pictures->maxBytes, {}}, m_calls, frameId);
        for (auto picture = data.constBegin(); picture != data.constEnd(); ++picture)
            dataAddresses.insert(picture.key(), picture.value());
    }
    const QJsonObject read =
        m_calls
            .runScript(PageScript::PageStyles,
                       {QJsonObject{{QStringLiteral("given"), given}, {QStringLiteral("inline"), dataAddresses}}})
            .toObject();
    PageStyles styles;
    for (const QJsonValue& sheet : read[QStringLiteral("sheets")].toArray())
        styles.sheets.append({sheet[QStringLiteral("scoped")].toString(), sheet[QStringLiteral("global")].toString()});
    styles.frame = read[QStringLiteral("frame")].toString();
    styles.rootAttributes = attributesOf(read[QStringLiteral("rootAttributes")]);
    styles.bodyAttributes = attributesOf(read[QStringLiteral("bodyAttributes")]);
    return styles;
}

LoadingView::PageLinks PageReader::links()
{
    const QJsonObject found = m_calls.runScript(PageScript::Links).toObject();
    LoadingView::PageLinks links{found[QStringLiteral("address")].toString(),
                                 stringsOf(found[QStringLiteral("links")])};
    for (const QJsonValue& inBar : found[QStringLiteral("inBar")].toArray())
        links.inBar.append(inBar.toBool());
    for (const QJsonValue& block : found[QStringLiteral("blocks")].toArray())
        links.blocks.append({block[QStringLiteral("first")].toInteger(), block[QStringLiteral("end")].toInteger(),
                             block[QStringLiteral("main")].toBool()});
    return links;
}
