/*
 * Reads a loaded page into the structures that the loading view returns, by running page scripts
 * through the document calls and checking what they give. read runs BodyMarkup once, or twice when
 * pictures are inlined: the first run lists the pictures and a pending value, the received
 * resources fetch their bytes, and the second run finishes the read with them. Page styles are
 * read before the markup, in rounds that hand the page the text of sheets it cannot read itself,
 * and then with fonts and pictures as data addresses. The other methods each run one script and
 * convert its answer, taking missing fields as empty where read would fail.
 */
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

// BodyMarkup answers null for a document without a body; this fails as ObjectMissing rather than
// as a read of the wrong shape.
Failure noBody(const QString& address)
{
    return Failure(Failure::ObjectMissing, QStringLiteral("The document of %1 has no body").arg(address));
}

// The fields of what a page script gave, each required: a field missing, or of another type, is a
// fault of the script (its shape changed), never taken for a default.
class Fields
{
public:
    // A value that is not an object fails here, so every accessor reads from an object; the
    // address only names the page in failure messages.
    Fields(const QJsonValue& value, const QString& address) : m_object(value.toObject()), m_address(address)
    {
        if (!value.isObject())
            throw Failure(Failure::BrowserFailure, QStringLiteral("The read of %1 is not what it should be").arg(address));
    }

    QString string(QLatin1StringView name) const { return field(name, QJsonValue::String).toString(); }
    // JSON numbers have the type Double, so that is the type checked before toInteger reads the
    // number.
    qint64 integer(QLatin1StringView name) const { return field(name, QJsonValue::Double).toInteger(); }
    bool boolean(QLatin1StringView name) const { return field(name, QJsonValue::Bool).toBool(); }
    QJsonArray array(QLatin1StringView name) const { return field(name, QJsonValue::Array).toArray(); }
    // Every element must be a string: one of another type fails the read under the array's name,
    // so a list is never taken in part.
    QStringList strings(QLatin1StringView name) const
    {
        QStringList list;
        for (const QJsonValue& value : array(name)) {
            if (!value.isString())
                throw lacks(name);
            list.append(value.toString());
        }
        return list;
    }
    // Each nested object, such as a block or a reference, is checked in the same way and fails
    // under the same address.
    Fields object(const QJsonValue& value) const { return Fields(value, m_address); }

private:
    // value() gives Undefined for a missing key, so a missing field and one of the wrong type fail
    // alike.
    QJsonValue field(QLatin1StringView name, QJsonValue::Type type) const
    {
        const QJsonValue value = m_object.value(name);
        if (value.type() != type)
            throw lacks(name);
        return value;
    }

    Failure lacks(QLatin1StringView name) const
    {
        return Failure(Failure::BrowserFailure, QStringLiteral("The read of %1 lacks its %2").arg(m_address, QString(name)));
    }

    QJsonObject m_object;
    QString m_address;
};

} // namespace

PageRead PageReader::read(const LoadingView::ReadOptions& options, const QString& frameId)
{
    // With pageStyles off, styles stays empty and the result carries no styles.
    std::optional<PageStyles> styles;
    if (options.pageStyles)
        styles = readStyles(options.pictures, frameId);
    using Unmarked = LoadingView::ReadOptions::Unmarked;
    // guessMain and siteBars need mainOnly: with mainOnly true and unmarked Guess, guessMain is
    // true and siteBars is false; with mainOnly false, both are false whatever unmarked is.
    const QJsonObject request{{u"mainOnly"_s, options.mainOnly},
                              {u"guessMain"_s, options.mainOnly && options.unmarked == Unmarked::Guess},
                              {u"siteBars"_s, options.mainOnly && options.unmarked == Unmarked::Blocks},
                              {u"forBook"_s, options.forBook},
                              {u"forShaping"_s, options.forShaping},
                              {u"pageStyles"_s, options.pageStyles},
                              {u"pictures"_s, options.pictures != nullptr},
                              {u"loadedAddress"_s, m_navigation.loadedAddress()}};
    QJsonValue given = m_calls.runScript(PageScript::BodyMarkup, {request});
    if (given.isNull())
        throw noBody(m_navigation.address());
    const QString address = m_navigation.address();
    if (options.pictures) {
        // The page has been read; what its pictures need is their bytes, then the read is finished
        // with them, without looking at the page again.
        const Fields listed(given, address);
        // The first answer must hold a pictures array, or the read fails before any bytes are
        // fetched.
        const QJsonObject data = m_received.inlined(listed.array("pictures"_L1), *options.pictures, m_calls, frameId);
        // The pending value goes back as finish, with the fetched data as inline; a missing
        // pending string fails the read.
        given = m_calls.runScript(PageScript::BodyMarkup,
                                  {QJsonObject{{u"finish"_s, listed.string("pending"_L1)}, {u"inline"_s, data}}});
        if (given.isNull())
            throw noBody(address);
    }
    // Only the final answer is taken apart, and every field it reads is required.
    const Fields read(given, address);
    PageRead page{read.string("markup"_L1), read.string("title"_L1), read.strings("addresses"_L1),
                  read.strings("names"_L1)};
    page.heading = read.string("heading"_L1);
    page.language = read.string("language"_L1);
    page.author = read.string("author"_L1);
    page.asksForPassword = read.boolean("asksForPassword"_L1);
    page.styles = std::move(styles);
    const QString mainContent = read.string("mainContent"_L1);
    // Any other value, an unknown one included, is taken as the whole body rather than failing the
    // read.
    page.mainContent = mainContent == u"marked"_s    ? PageRead::Marked
                       : mainContent == u"guessed"_s ? PageRead::Guessed
                                                     : PageRead::Body;
    for (const QJsonValue& value : read.array("blocks"_L1)) {
        const Fields block = read.object(value);
        // Each block's fields are required like the page's; run, fromStart and fromEnd are
        // narrowed to int, and the other counts stay 64-bit.
        page.blocks.append({block.integer("at"_L1), block.integer("length"_L1), int(block.integer("run"_L1)),
                            block.string("place"_L1), int(block.integer("fromStart"_L1)),
                            int(block.integer("fromEnd"_L1)), block.string("markup"_L1), block.string("text"_L1),
                            block.integer("textLength"_L1), block.strings("linkTexts"_L1), block.integer("words"_L1),
                            block.boolean("listsContent"_L1), block.boolean("menu"_L1)});
    }
    page.textLength = read.integer("textLength"_L1);
    page.contentWords = read.integer("contentWords"_L1);
    page.readerLeftOutWords = read.integer("readerLeftOutWords"_L1);
    // Both tables are built once, on first use, and map the script's names to the reference enums.
    static const QHash<QString, Reference::Kind> kinds = {{u"name"_s, Reference::Name},
                                                          {u"fragment"_s, Reference::Fragment},
                                                          {u"list"_s, Reference::NameList},
                                                          {u"css"_s, Reference::CssUrls},
                                                          {u"link"_s, Reference::Link}};
    static const QHash<QString, Reference::Written> writtenAs = {
        {u"attribute"_s, Reference::InAttribute}, {u"text"_s, Reference::AsText}, {u"raw"_s, Reference::AsRawText}};
    for (const QJsonValue& value : read.array("references"_L1)) {
        const Fields found = read.object(value);
        const auto kind = kinds.constFind(found.string("kind"_L1));
        const auto written = writtenAs.constFind(found.string("written"_L1));
        // Unlike mainContent, a kind or written form missing from these tables fails the whole
        // read.
        if (kind == kinds.constEnd() || written == writtenAs.constEnd())
            throw Failure(Failure::BrowserFailure, QStringLiteral("The read of %1 names a reference it cannot be").arg(address));
        Reference reference{*kind, found.integer("at"_L1), found.integer("length"_L1), found.string("value"_L1),
                            *written};
        // A link says where it leads.
        if (reference.kind == Reference::Link) {
            // Both fields are required only for a link; references of other kinds need not carry
            // them.
            reference.linkTarget = found.string("linkTarget"_L1);
            reference.fragment = found.string("fragment"_L1);
        }
        page.references.append(std::move(reference));
    }
    return page;
}

namespace {

// Reads a list of strings through QVariant; a missing field gives an empty list rather than a
// failure.
QStringList stringsOf(const QJsonValue& list)
{
    return list.toVariant().toStringList();
}

// Each pair is a two-element array of name and value; a missing element reads as an empty string,
// and a value that is not an array gives no attributes.
PageStyles::Attributes attributesOf(const QJsonValue& pairs)
{
    PageStyles::Attributes attributes;
    for (const QJsonValue& pair : pairs.toArray())
        attributes.append({pair[0].toString(), pair[1].toString()});
    return attributes;
}

} // namespace

// Runs PageStyles in listing mode up to four times, each round sending all the sheet texts
// gathered so far as given, so that a sheet fetched in one round can have its imports listed in
// the next. A final run with the same texts and the data addresses of fonts and pictures gives the
// sheets, and its fields are read leniently.
PageStyles PageReader::readStyles(const LoadingView::PictureInlining* pictures, const QString& frameId)
{
    // What the sheets need from outside: the text of those the page may not read (another site's,
    // which may import more), the fonts, and with pictures, the pictures.
    QJsonObject given;
    QJsonObject needs;
    // After the fourth round the loop ends even with sheets still unreadable; needs from the last
    // round still names the fonts and pictures.
    for (int round = 0; round < 4; ++round) {
        needs = m_calls
                    .runScript(PageScript::PageStyles,
                               {QJsonObject{{QStringLiteral("list"), true}, {QStringLiteral("given"), given}}})
                    .toObject();
        const QStringList unreadable = stringsOf(needs[QStringLiteral("unreadable")]);
        if (unreadable.isEmpty())
            break;
        const QJsonObject texts = m_received.styleSheets(unreadable, m_calls, frameId);
        // Nothing fetched leaves given as it was, so another round would ask for the same sheets
        // again.
        if (texts.isEmpty())
            break;
        // A text for an address already given replaces the earlier one.
        for (auto text = texts.constBegin(); text != texts.constEnd(); ++text)
            given.insert(text.key(), text.value());
    }
    // Without picture options the limit passed for fonts is 16 MiB, that is 16 * 1024 * 1024
    // bytes.
    const qint64 largest = pictures ? pictures->maxBytes : 16 * 1024 * 1024;
    QJsonObject dataAddresses = m_received.fonts(stringsOf(needs[QStringLiteral("fonts")]), largest, m_calls, frameId);
    if (pictures) {
        QJsonArray listed;
        for (const QString& picture : stringsOf(needs[QStringLiteral("pictures")]))
            listed.append(QJsonObject{{QStringLiteral("address"), picture}});
        // The pictures of sheets that the page did not show go unsaid: sheets name many.
        const QJsonObject data = m_received.inlined(listed, {pictures->maxBytes, {}}, m_calls, frameId);
        // Pictures join the fonts in one map; a picture replaces a font under the same key.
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

// The script's promise is awaited, and its answer is read as a list of addresses, empty when it is
// not one.
QStringList PageReader::missingPages(const QStringList& addresses)
{
    const QJsonArray arguments{QJsonValue(QJsonArray::fromStringList(addresses))};
    return stringsOf(m_calls.runScript(PageScript::MissingPages, arguments, true));
}

QByteArray PageReader::fetch(const QString& address)
{
    // The script answers base64 text; an answer that is not a string gives empty bytes.
    const QJsonValue bytes = m_calls.runScript(PageScript::FetchBytes, QJsonArray{address}, true);
    return QByteArray::fromBase64(bytes.toString().toLatin1());
}

// Each known page goes with its etag and last modification, and atOnce is the script's second
// argument; like challenge, this goes through runScriptOnAnyDocument rather than runScript.
QStringList PageReader::unchangedPages(const QList<LoadingView::KnownPage>& pages, int atOnce)
{
    QJsonArray asked;
    for (const LoadingView::KnownPage& page : pages)
        asked.append(QJsonObject{{QStringLiteral("address"), page.address},
                                 {QStringLiteral("etag"), page.etag},
                                 {QStringLiteral("lastModified"), page.lastModified}});
    return stringsOf(m_calls.runScriptOnAnyDocument(PageScript::UnchangedPages, {asked, atOnce}, true));
}

QString PageReader::challenge()
{
    return m_calls.runScriptOnAnyDocument(PageScript::Challenge).toString();
}

// Unlike read, a missing field takes its default here: false for a flag, 0 for first and end, and
// an empty string or list.
LoadingView::PageLinks PageReader::links()
{
    const QJsonObject found = m_calls.runScript(PageScript::Links).toObject();
    LoadingView::PageLinks links{found[QStringLiteral("address")].toString(),
                                 stringsOf(found[QStringLiteral("links")])};
    for (const QJsonValue& inBar : found[QStringLiteral("inBar")].toArray())
        links.inBar.append(inBar.toBool());
    for (const QJsonValue& block : found[QStringLiteral("blocks")].toArray())
        links.blocks.append({block[QStringLiteral("first")].toInteger(), block[QStringLiteral("end")].toInteger(),
                             block[QStringLiteral("main")].toBool(), block[QStringLiteral("dense")].toBool(),
                             block[QStringLiteral("marked")].toBool()});
    links.next = found[QStringLiteral("next")].toString();
    links.canonical = found[QStringLiteral("canonical")].toString();
    return links;
}
