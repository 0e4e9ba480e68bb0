#include "output/xhtmlchapter.h"

#include "join/csstext.h"
#include "output/gumbotree.h"
#include "output/xmltext.h"
#include "output/xhtmlrules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace GumboTree;
using XmlText::escaped;
using XmlText::validName;

namespace {

const QString StyledRoot = u"quiltpage-html"_s;
const QString StyledBody = u"quiltpage-body"_s;

// An id that XHTML allows: not empty, without blanks.
bool usableId(const QString& id)
{
    static const QRegularExpression blank(u"\\s"_s);
    return !id.isEmpty() && !id.contains(blank);
}

// What the elements of a chapter name: the ids of its HTML elements, the names that a link may lead
// to (those ids, and the names of <a> elements), and the ids of its SVG and MathML. A link leads to
// HTML alone; where SVG and HTML use one name, HTML keeps it.
struct Names
{
    QSet<QString> ids;
    QSet<QString> linkable;
    QSet<QString> foreignIds;
};

void collectNames(const GumboNode& node, Names& names)
{
    if (!isElement(node) || node.type == GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement& element = node.v.element;
    // What is left out, or stands as its text, names nothing in the chapter.
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML &&
        (XhtmlRules::leftOut(tagName(element)) || element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_INPUT ||
         element.tag == GUMBO_TAG_SELECT))
        return;
    const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
    if (const GumboAttribute* id = attribute(element, "id"); id && usableId(text(id->value))) {
        (html ? names.ids : names.foreignIds).insert(text(id->value));
        if (html)
            names.linkable.insert(text(id->value));
    }
    if (element.tag == GUMBO_TAG_A && html)
        if (const GumboAttribute* name = attribute(element, "name"); name && usableId(text(name->value)))
            names.linkable.insert(text(name->value));
    forEachChild(node, [&](const GumboNode& child) { collectNames(child, names); });
}

Names namesOf(const GumboNode& root)
{
    Names names;
    collectNames(root, names);
    names.foreignIds.subtract(names.linkable);
    return names;
}

// What an element may hold where it is written: blocks and text, text only (in a paragraph, a
// heading, a span), the items of a list, the terms and descriptions of a description list, or what
// the parser already put in its place (the parts of a table, the options of a list).
enum class Content
{
    Flow,
    Phrasing,
    ListItems,
    Definitions,
    AsParsed
};

class Writer
{
public:
    Writer(const XhtmlChapter::Links& links, Names names)
        : m_links(links), m_ids(std::move(names.ids)), m_names(std::move(names.linkable)),
          m_foreignIds(std::move(names.foreignIds))
    {
    }

    void children(const GumboNode& node)
    {
        forEachChild(node, [this](const GumboNode& child) { write(child); });
    }
    XhtmlChapter take() { return std::move(m_chapter); }

private:
    void write(const GumboNode& node)
    {
        switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            writeText(QString::fromUtf8(node.v.text.text));
            break;
        case GUMBO_NODE_WHITESPACE:
            out(escaped(QString::fromUtf8(node.v.text.text), false));
            break;
        case GUMBO_NODE_ELEMENT:
            element(node);
            break;
        default:
            break; // comments, and templates: never shown
        }
    }

    // Text where the element written last holds it: in a list, an item of its own; in a description
    // list, a description.
    void writeText(const QString& text)
    {
        const QString written = escaped(text, false);
        if (m_content == Content::ListItems)
            out(u"<li>"_s + written + u"</li>"_s);
        else if (m_content == Content::Definitions)
            out(description() + u"<dd>"_s + written + u"</dd>"_s);
        else
            out(written);
    }

    // In a description list, each description follows a term, and each term is followed by a
    // description: what comes before a description that no term came before (an empty term).
    QString description()
    {
        const QString before = m_termSeen ? QString() : u"<dt></dt>"_s;
        m_termSeen = true;
        m_termOpen = false;
        return before;
    }

    void out(const QString& markup) { m_chapter.body += markup; }

    // Writes the node's children where an element of this content holds them.
    void childrenAs(const GumboNode& node, Content content)
    {
        const Content outer = m_content;
        const bool termSeen = m_termSeen;
        const bool termOpen = m_termOpen;
        m_content = content;
        m_termSeen = false;
        m_termOpen = false;
        children(node);
        // A term the list ends with has its description.
        if (content == Content::Definitions && m_termOpen)
            out(u"<dd></dd>"_s);
        m_content = outer;
        m_termSeen = termSeen;
        m_termOpen = termOpen;
    }

    void element(const GumboNode& node)
    {
        const GumboElement& element = node.v.element;
        const QString name = tagName(element);
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            foreignElement(node, name);
            return;
        }
        if (name == u"img" || (name == u"input" && attributeValue(element, "type").toLower() == u"image")) {
            picture(node, name);
            return;
        }
        if (XhtmlRules::leftOut(name))
            return;
        // A list of choices shows the one chosen.
        if (name == u"select") {
            writeText(selectedText(node));
            return;
        }
        // A browser makes an <a> again in each element it closes before its end (as it does for
        // <a id="x"/>), where XHTML allows none: within another link, or in a list or table.
        if (name == u"picture" || name == u"html" || name == u"body" || name == u"head" ||
            (name == u"a" && (m_inLink || !parentAllowsLinks(node)))) {
            children(node);
            return;
        }
        // What a list (a description list) holds but its items (terms and descriptions): a wrapper
        // around them gives way to them, and anything else becomes an item (a description) of its own.
        if (m_content == Content::ListItems || m_content == Content::Definitions) {
            const bool list = m_content == Content::ListItems;
            if (list ? name == u"li" : name == u"dt" || name == u"dd") {
                if (name == u"dd")
                    out(description());
                else if (name == u"dt")
                    m_termSeen = m_termOpen = true;
                written(node, name);
            } else if (list ? holdsAny(node, {GUMBO_TAG_LI}) : holdsAny(node, {GUMBO_TAG_DT, GUMBO_TAG_DD})) {
                children(node);
            } else if (textOf(node).trimmed().isEmpty() && !holdsAny(node, {GUMBO_TAG_IMG, GUMBO_TAG_SVG})) {
                // Nothing to show: no item of its own.
                return;
            } else {
                const QString item = list ? u"li"_s : u"dd"_s;
                if (!list)
                    out(description());
                out(u'<' + item + u'>');
                const Content outer = m_content;
                m_content = Content::Flow;
                written(node, name);
                m_content = outer;
                out(u"</"_s + item + u'>');
            }
            return;
        }
        written(node, name);
    }

    // Writes an HTML element as the chapter holds it where it stands.
    void written(const GumboNode& node, const QString& name)
    {
        const GumboElement& element = node.v.element;
        QString written = name;
        QString addedClass;
        if (!XhtmlRules::element(name)) {
            if (const QString replacement = XhtmlRules::replacementOf(name); !replacement.isEmpty()) {
                written = replacement;
            } else {
                // Elements that HTML does not know, and those that stand for a page's <html> and <body>.
                if (name == StyledRoot || name == StyledBody)
                    addedClass = name;
                written = holdsOnlyPhrasing(node) ? u"span"_s : u"div"_s;
            }
        }
        // Where the chapter allows it no more: an item outside a list, a caption that is not its
        // figure's first or last part, a header within a header, a group of headings without one,
        // a summary that is not its details' first part.
        if ((written == u"li" && m_content != Content::ListItems) ||
            ((written == u"dt" || written == u"dd") && m_content != Content::Definitions) ||
            (written == u"figcaption" && !captionsItsFigure(node)) ||
            ((written == u"header" || written == u"footer") && m_inHeaderOrFooter) ||
            (written == u"hgroup" && !holdsHeadingsOnly(node)) ||
            ((written == u"details" || written == u"summary") && m_inLink) ||
            (written == u"summary" && !summarizesItsDetails(node)))
            written = u"div"_s;
        // A time that says no date or time in its attribute must say one in its text: it is text.
        if (written == u"time" && !XhtmlRules::value(written, u"datetime"_s, attributeValue(element, "datetime")))
            written = u"span"_s;
        // A span (or the like) that holds blocks, where blocks may stand, becomes a block; a block
        // where only text may stand becomes a span shown as that block.
        QString display;
        if (m_content == Content::Flow && XhtmlRules::holdsPhrasing(written) && !isHeadingOrParagraph(written) &&
            !holdsOnlyPhrasing(node)) {
            written = u"div"_s;
        } else if (m_content == Content::Phrasing && !XhtmlRules::element(written)->phrasing) {
            display = displayOf(written);
            written = u"span"_s;
        }
        const XhtmlRules::Element& kept = *XhtmlRules::element(written);
        m_lastId.clear();
        QString attributes = htmlAttributes(element, kept, addedClass, written, display);
        const int level = (written == u"h1") ? 1 : (written == u"h2") ? 2 : (written == u"h3") ? 3 : 0;
        if (level)
            attributes = heading(node, level, attributes);
        out(u'<' + written + attributes);
        if (written == u"br" || written == u"hr" || written == u"wbr" || written == u"col" || written == u"area") {
            out(u"/>"_s);
            return;
        }
        out(u">"_s);
        const bool inLink = m_inLink;
        const bool inHeaderOrFooter = m_inHeaderOrFooter;
        m_inLink = inLink || written == u"a";
        m_inHeaderOrFooter = inHeaderOrFooter || written == u"header" || written == u"footer";
        childrenAs(node, contentOf(written));
        m_inLink = inLink;
        m_inHeaderOrFooter = inHeaderOrFooter;
        out(u"</"_s + written + u'>');
    }

    // What the element written as this holds.
    Content contentOf(const QString& written) const
    {
        if (m_content == Content::Phrasing || XhtmlRules::holdsPhrasing(written))
            return Content::Phrasing;
        if (written == u"ul" || written == u"ol")
            return Content::ListItems;
        if (written == u"dl")
            return Content::Definitions;
        if (XhtmlRules::transparent(written))
            return m_content;
        static const QSet<QString> asParsed = {u"table"_s, u"thead"_s,    u"tbody"_s,    u"tfoot"_s,
                                               u"tr"_s,    u"colgroup"_s, u"optgroup"_s, u"option"_s};
        return asParsed.contains(written) ? Content::AsParsed : Content::Flow;
    }

    static bool isHeadingOrParagraph(const QString& written)
    {
        return written == u"p" || written == u"pre" || written == u"legend" || written == u"summary" ||
               (written.size() == 2 && written.at(0) == u'h' && written.at(1) >= u'1' && written.at(1) <= u'6');
    }

    // How a block written as a span shows as one.
    static QString displayOf(const QString& written)
    {
        static const QHash<QString, QString> displays = {
            {u"li"_s, u"list-item"_s},          {u"table"_s, u"table"_s},
            {u"tr"_s, u"table-row"_s},          {u"td"_s, u"table-cell"_s},
            {u"th"_s, u"table-cell"_s},         {u"thead"_s, u"table-header-group"_s},
            {u"tbody"_s, u"table-row-group"_s}, {u"tfoot"_s, u"table-footer-group"_s},
            {u"caption"_s, u"table-caption"_s}};
        return displays.value(written, u"block"_s);
    }

    // Whether a group of headings holds headings, and nothing else.
    static bool holdsHeadingsOnly(const GumboNode& node)
    {
        const QList<const GumboNode*> parts = elementChildren(node);
        return !parts.isEmpty() && std::all_of(parts.cbegin(), parts.cend(), [](const GumboNode* part) {
            const GumboTag tag = part->v.element.tag;
            return part->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
        });
    }

    // Whether a caption is its figure's first or last part.
    static bool captionsItsFigure(const GumboNode& node)
    {
        if (!node.parent || !isHtml(*node.parent, GUMBO_TAG_FIGURE))
            return false;
        const QList<const GumboNode*> parts = elementChildren(*node.parent);
        return parts.first() == &node || parts.last() == &node;
    }

    // Whether a heading titles a note beside the text (a note, tip or warning box, an aside) rather
    // than a part of the chapter: the book's contents would list "Note", "Tip" a hundred times.
    static bool titlesANote(const GumboNode& node)
    {
        static const QSet<QString> notes = {u"note"_s,    u"tip"_s,        u"warning"_s, u"caution"_s,
                                            u"important"_s, u"admonition"_s, u"sidebar"_s, u"callout"_s};
        for (const GumboNode* at = node.parent; at && at->type == GUMBO_NODE_ELEMENT; at = at->parent) {
            if (isHtml(*at, GUMBO_TAG_ASIDE) || attributeValue(at->v.element, "role") == u"note"_s)
                return true;
            const QStringList classes = attributeValue(at->v.element, "class").toLower().split(u' ', Qt::SkipEmptyParts);
            if (std::any_of(classes.cbegin(), classes.cend(), [](const QString& name) { return notes.contains(name); }))
                return true;
        }
        return false;
    }

    static bool summarizesItsDetails(const GumboNode& node)
    {
        return node.parent && isHtml(*node.parent, GUMBO_TAG_DETAILS) && elementChildren(*node.parent).first() == &node;
    }

    // The text of the option chosen in a list of choices, else of its first.
    static QString selectedText(const GumboNode& node)
    {
        const GumboNode* chosen = nullptr;
        const std::function<void(const GumboNode&)> find = [&](const GumboNode& parent) {
            forEachChild(parent, [&](const GumboNode& child) {
                if (isHtml(child, GUMBO_TAG_OPTION)) {
                    if (!chosen || attribute(child.v.element, "selected"))
                        chosen = &child;
                } else if (isHtml(child, GUMBO_TAG_OPTGROUP)) {
                    find(child);
                }
            });
        };
        find(node);
        return chosen ? textOf(*chosen).simplified() : QString();
    }

    static bool parentAllowsLinks(const GumboNode& node)
    {
        const GumboNode* parent = node.parent;
        if (!parent || parent->type != GUMBO_NODE_ELEMENT || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
            return true;
        switch (parent->v.element.tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_SELECT:
            return false;
        default:
            return true;
        }
    }

    // Whether all an element holds is phrasing content, as the chapter writes it (each element asked
    // once).
    bool holdsOnlyPhrasing(const GumboNode& node)
    {
        const auto known = m_onlyPhrasing.constFind(&node);
        if (known != m_onlyPhrasing.constEnd())
            return *known;
        bool only = true;
        forEachChild(node, [&only, this](const GumboNode& child) {
            if (!only || child.type != GUMBO_NODE_ELEMENT)
                return;
            const GumboElement& element = child.v.element;
            if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
                return;
            const QString name = tagName(element);
            if (XhtmlRules::leftOut(name) || name == u"select")
                return;
            const QString replacement = XhtmlRules::replacementOf(name);
            const XhtmlRules::Element* kept = XhtmlRules::element(replacement.isEmpty() ? name : replacement);
            if (!kept)
                only = holdsOnlyPhrasing(child);
            else if (XhtmlRules::transparent(name))
                only = holdsOnlyPhrasing(child);
            else
                only = kept->phrasing;
        });
        m_onlyPhrasing.insert(&node, only);
        return only;
    }

    // The attributes an HTML element keeps, written.
    QString htmlAttributes(const GumboElement& element, const XhtmlRules::Element& kept, const QString& addedClass,
                           const QString& written, const QString& display)
    {
        QString out;
        QString classes = addedClass;
        QString style;
        // A link's relation and type say nothing without its address.
        const bool linked = written == u"a" && !linkTarget(attributeValue(element, "href")).isEmpty();
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const QString name = QString::fromUtf8(a.name);
            QString value = QString::fromUtf8(a.value);
            if (a.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE || !validName(name) || name.startsWith(u"on"))
                continue;
            if (name == u"class") {
                classes = QString(classes + u' ' + value).trimmed();
                continue;
            }
            if (name == u"name" && written == u"a") {
                // What a fragment names on an <a> becomes its id.
                if (attribute(element, "id") || !takeId(value))
                    continue;
                out += QStringLiteral(" id=\"%1\"").arg(escaped(value, true));
                m_lastId = value;
                continue;
            }
            if (name != u"id" && !XhtmlRules::global(name) && !kept.attributes.contains(name))
                continue;
            if (written == u"a" && !linked && name != u"href" && kept.attributes.contains(name))
                continue;
            if (name == u"id") {
                if (!takeId(value))
                    continue;
                m_lastId = value;
            } else if (name == u"href") {
                value = linkTarget(value);
            } else if (name == u"style") {
                // A style that fetches something would reach outside the book.
                style = CssText::bookDeclarations(value);
                continue;
            } else if (XhtmlRules::namesElements(name)) {
                value = heldIds(value, false);
            } else if (name == u"usemap") {
                if (!m_names.contains(value.mid(1)))
                    continue;
            } else if (const std::optional<QString> allowed = XhtmlRules::value(written, name, value)) {
                value = *allowed;
            } else {
                continue;
            }
            if (value.isEmpty() && name != u"alt" && name != u"title")
                continue;
            out += u' ' + name + u"=\"" + escaped(value, true) + u'"';
        }
        if (!display.isEmpty())
            style = (style.isEmpty() ? QString() : style + u"; ") + u"display: "_s + display;
        if (!style.isEmpty())
            out += QStringLiteral(" style=\"%1\"").arg(escaped(style, true));
        if (!classes.isEmpty())
            out += QStringLiteral(" class=\"%1\"").arg(escaped(classes, true));
        return out;
    }

    // The ids of a list that name an element of the chapter: of its HTML, or also of its SVG and MathML.
    QString heldIds(const QString& list, bool foreignToo) const
    {
        QStringList held;
        for (const QString& id : list.split(u' ', Qt::SkipEmptyParts))
            if (m_ids.contains(id) || (foreignToo && m_foreignIds.contains(id)))
                held.append(id);
        return held.join(u' ');
    }

    // Whether the id is this chapter's first element of that id (a later one loses it).
    bool takeId(const QString& id)
    {
        if (!usableId(id) || m_written.contains(id))
            return false;
        m_written.insert(id);
        return true;
    }

    QString linkTarget(const QString& href) const
    {
        if (href.isEmpty())
            return {};
        if (href.startsWith(u'#'))
            return m_links.place(QUrl::fromPercentEncoding(href.mid(1).toUtf8()));
        // Addresses a reader can follow: a page, a file, a mail or a call. Others (javascript:, an
        // app's own scheme of a share link) do nothing in a book, and readers warn of them.
        static const QSet<QString> schemes = {u"http"_s, u"https"_s, u"ftp"_s, u"mailto"_s, u"tel"_s};
        const QUrl url(href);
        if (!url.isValid() || !schemes.contains(url.scheme()))
            return {};
        return QString::fromUtf8(url.toEncoded());
    }

    // h1 to h3 head the chapter's parts in the book's contents (but those of notes): each has an id.
    QString heading(const GumboNode& node, int level, QString attributes)
    {
        const QString id = [&] {
            if (!m_lastId.isEmpty())
                return m_lastId;
            QString made;
            for (int n = int(m_chapter.headings.size()) + 1;; ++n) {
                made = QStringLiteral("heading-%1").arg(n);
                if (!m_names.contains(made) && takeId(made))
                    break;
            }
            attributes += QStringLiteral(" id=\"%1\"").arg(made);
            return made;
        }();
        const QString title = textOf(node).simplified();
        if (!title.isEmpty() && !titlesANote(node))
            m_chapter.headings.append({level, id, title});
        return attributes;
    }

    void picture(const GumboNode& node, const QString& name)
    {
        const GumboElement& element = node.v.element;
        const QString alt = attributeValue(element, "alt");
        const QString source = attributeValue(element, "src");
        const QString packaged = source.startsWith(u"data:") ? m_links.picture(source) : QString();
        if (packaged.isEmpty() || name != u"img") {
            writeText(alt);
            return;
        }
        XhtmlRules::Element kept = *XhtmlRules::element(u"img"_s);
        kept.attributes.remove(u"src"_s);
        kept.attributes.remove(u"alt"_s);
        // A map of places to follow is no use within a link.
        if (m_inLink)
            kept.attributes.remove(u"usemap"_s);
        const QString written =
            QStringLiteral("<img src=\"%1\" alt=\"%2\"").arg(escaped(packaged, true), escaped(alt, true)) +
            htmlAttributes(element, kept, QString(), name, QString()) + u"/>";
        if (m_content == Content::ListItems || m_content == Content::Definitions)
            out((m_content == Content::ListItems ? u"<li>"_s : u"<dd>"_s) + written +
                (m_content == Content::ListItems ? u"</li>"_s : u"</dd>"_s));
        else
            out(written);
    }

    // SVG and MathML, as they are but for what runs, links out of the package, fetches or names no XML
    // name.
    void foreignElement(const GumboNode& node, const QString& name)
    {
        const GumboElement& element = node.v.element;
        const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
        // A picture of SVG shows the one it names, or nothing.
        if (name == u"script" || name == u"foreignObject" || !validName(name) ||
            (name == u"style" && CssText::fetches(textOf(node))) || (svg && setsALink(element, name)) ||
            (svg && name == u"image" && !attribute(element, "href")))
            return;
        QString attributes;
        if (m_foreignDepth == 0) {
            attributes = svg ? u" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""_s
                             : u" xmlns=\"http://www.w3.org/1998/Math/MathML\""_s;
            (svg ? m_chapter.svg : m_chapter.mathMl) = true;
        }
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
            QString attributeName = QString::fromUtf8(a.name);
            QString value = QString::fromUtf8(a.value);
            if (!validName(attributeName) || attributeName.startsWith(u"on") ||
                a.attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS || htmlOnly(attributeName))
                continue;
            const bool reference = attributeName == u"href";
            if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK)
                attributeName.prepend(u"xlink:"_s);
            else if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XML)
                attributeName.prepend(u"xml:"_s);
            if (attributeName == u"id" && !(m_foreignIds.contains(value) && takeId(value)))
                continue;
            if (holdsStyle(attributeName) && CssText::fetches(value))
                continue;
            if (XhtmlRules::namesElements(attributeName))
                value = heldIds(value, true);
            if (reference && !mayLink(name))
                continue;
            if (reference) {
                if (name == u"image") {
                    value = value.startsWith(u"data:") ? m_links.picture(value) : QString();
                    if (value.isEmpty())
                        return;
                } else if (!value.startsWith(u'#') || !m_foreignIds.contains(value.mid(1))) {
                    value = name == u"a" ? linkTarget(value) : QString();
                }
            }
            if ((reference || XhtmlRules::namesElements(attributeName)) && value.isEmpty())
                continue;
            attributes += u' ' + attributeName + u"=\"" + escaped(value, true) + u'"';
        }
        // SVG 1.1 sizes a rectangle by its attributes alone (a sheet's size still takes their place).
        if (name == u"rect")
            for (const char* size : {"width", "height"})
                if (!attribute(element, size))
                    attributes += QStringLiteral(" %1=\"0\"").arg(QLatin1String(size));
        // A link of SVG that leads nowhere the book holds groups what it held; one that does says
        // where it leads, for those who cannot see it.
        const bool link = svg && name == u"a";
        const bool linked = attributes.contains(u" href=\""_s) || attributes.contains(u" xlink:href=\""_s);
        const QString written = link && !linked ? u"g"_s : name;
        out(u'<' + written + attributes + u'>');
        if (link && linked && !holdsTitle(node)) {
            const QString text = textOf(node).simplified();
            out(u"<title>"_s + escaped(text.isEmpty() ? attributeValue(element, "href") : text, false) +
                u"</title>"_s);
        }
        // A shape holds its description and animations alone: what else a page's markup put in it
        // (a path not closed) follows it.
        const bool shape = svg && isShape(name);
        QList<const GumboNode*> after;
        ++m_foreignDepth;
        forEachChild(node, [&](const GumboNode& child) {
            if (shape && child.type == GUMBO_NODE_ELEMENT && !describes(tagName(child.v.element)))
                after.append(&child);
            else
                write(child);
        });
        out(u"</"_s + written + u'>');
        for (const GumboNode* child : std::as_const(after))
            write(*child);
        --m_foreignDepth;
    }

    static bool holdsTitle(const GumboNode& node)
    {
        bool held = false;
        forEachChild(node, [&held](const GumboNode& child) {
            held = held || (child.type == GUMBO_NODE_ELEMENT && tagName(child.v.element) == u"title");
        });
        return held;
    }

    // The attributes of HTML that a page may have put on SVG or MathML, where they are none of theirs
    // (an <image> with the src and border of an <img>).
    static bool htmlOnly(const QString& attribute)
    {
        static const QSet<QString> html = {
            u"alt"_s,   u"title"_s,    u"tabindex"_s, u"src"_s,     u"srcset"_s,        u"sizes"_s,       u"border"_s,
            u"align"_s, u"hspace"_s,   u"vspace"_s,   u"loading"_s, u"decoding"_s,      u"crossorigin"_s, u"usemap"_s,
            u"ismap"_s, u"longdesc"_s, u"name"_s,     u"rel"_s,     u"referrerpolicy"_s};
        return html.contains(attribute) || attribute.startsWith(u"data-");
    }

    // The elements of SVG that refer to something by an address (a path, a rectangle does not).
    static bool mayLink(const QString& name)
    {
        static const QSet<QString> linking = {
            u"a"_s,       u"use"_s,      u"image"_s,   u"pattern"_s,         u"linearGradient"_s, u"radialGradient"_s,
            u"filter"_s,  u"feImage"_s,  u"mpath"_s,   u"textPath"_s,        u"tref"_s,           u"altGlyph"_s,
            u"glyphRef"_s, u"cursor"_s,  u"animate"_s, u"animateMotion"_s,   u"animateColor"_s,   u"animateTransform"_s,
            u"set"_s};
        return linking.contains(name);
    }

    static bool isShape(const QString& name)
    {
        static const QSet<QString> shapes = {u"path"_s,     u"rect"_s,    u"circle"_s, u"ellipse"_s, u"line"_s,
                                             u"polyline"_s, u"polygon"_s, u"use"_s,    u"image"_s,   u"stop"_s};
        return shapes.contains(name);
    }

    // What a shape of SVG may hold.
    static bool describes(const QString& name)
    {
        static const QSet<QString> describing = {
            u"desc"_s,         u"title"_s,         u"metadata"_s,         u"animate"_s,
            u"animateColor"_s, u"animateMotion"_s, u"animateTransform"_s, u"set"_s};
        return describing.contains(name);
    }

    // The attributes of SVG that hold CSS, whose url() may fetch.
    static bool holdsStyle(const QString& attribute)
    {
        static const QSet<QString> styled = {u"style"_s,      u"fill"_s,   u"stroke"_s,       u"clip-path"_s,
                                             u"mask"_s,       u"filter"_s, u"marker-start"_s, u"marker-mid"_s,
                                             u"marker-end"_s, u"cursor"_s};
        return styled.contains(attribute);
    }

    // An animation that sets a link (which may be set to a javascript: address).
    static bool setsALink(const GumboElement& element, const QString& name)
    {
        static const QSet<QString> animations = {u"set"_s, u"animate"_s, u"animateMotion"_s, u"animateTransform"_s,
                                                 u"animateColor"_s};
        return animations.contains(name) &&
               attributeValue(element, "attributeName").trimmed().endsWith(u"href"_s, Qt::CaseInsensitive);
    }

    const XhtmlChapter::Links& m_links;
    const QSet<QString> m_ids;        // of the chapter's HTML
    const QSet<QString> m_names;      // what its links may lead to
    const QSet<QString> m_foreignIds; // of its SVG and MathML
    QSet<QString> m_written;          // the ids written so far
    QString m_lastId;                 // the id the element last written keeps, if any
    QHash<const GumboNode*, bool> m_onlyPhrasing;
    Content m_content = Content::Flow; // what the element being written may hold
    int m_foreignDepth = 0;
    bool m_inLink = false;
    bool m_inHeaderOrFooter = false;
    bool m_termSeen = false; // in a description list: a term (or a description) has been written
    bool m_termOpen = false; // and the last one was a term
    XhtmlChapter m_chapter;
};

} // namespace

XhtmlChapter XhtmlChapter::fromMarkup(const QString& markup, const Links& links)
{
    const Parsed parsed(markup);
    Writer writer(links, namesOf(parsed.root()));
    writer.children(parsed.root());
    return writer.take();
}

QByteArray XhtmlChapter::svgPicture(const QByteArray& svg, const std::function<QString(const QString&)>& picture)
{
    const XhtmlChapter written =
        fromMarkup(QString::fromUtf8(svg), {[](const QString&) { return QString(); }, picture});
    const qsizetype start = written.body.indexOf(u"<svg "_s);
    const qsizetype end = written.body.lastIndexOf(u"</svg>"_s);
    if (!written.svg || start < 0 || end < start)
        return {};
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + QStringView(written.body).sliced(start, end + 6 - start).toUtf8() + '\n';
}

QSet<QString> XhtmlChapter::namesIn(const QString& markup)
{
    const Parsed parsed(markup);
    return namesOf(parsed.root()).linkable;
}
