/*
 * Turns a page's HTML markup into a chapter body that XHTML allows. Gumbo parses the markup as a
 * body's content, and collectNames gathers the ids and <a> names it holds. Writer then walks the
 * tree once. It keeps listed elements and attributes, replaces obsolete elements, turns unknown
 * ones into <span> or <div>, drops what runs or fetches, and writes SVG and MathML with their
 * namespaces. It fills the XhtmlChapter it hands back with the body, the h1–h3 headings with their
 * ids, and whether SVG or MathML appear. Links and pictures go through XhtmlChapter::Links:
 * fragments through place(), data: pictures through picture().
 */
#include "join/xhtmlchapter.h"

#include "join/csstext.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <gumbo.h>

using namespace Qt::StringLiterals;

namespace {

// HTML elements that an XHTML chapter keeps, and the attributes each keeps besides the global ones.
// Phrasing elements may stand inside a paragraph: an unknown element that holds only such becomes a
// <span>, any other a <div>.
struct Kept
{
    // Attributes this element keeps beyond the global ones that isGlobal accepts.
    QSet<QString> attributes;
    bool phrasing = false;
};

const QHash<QString, Kept>& keptElements()
{
    // Built once, on the first call, and shared by every later call.
    static const QHash<QString, Kept> kept = [] {
        QHash<QString, Kept> elements;
        // Elements that are not phrasing: an unknown element holding any of them becomes a <div>.
        for (const char* name :
             {"address", "article",  "aside",      "blockquote", "caption", "dd",   "details", "div",      "dl",
              "dt",      "fieldset", "figcaption", "figure",     "footer",  "form", "h1",      "h2",       "h3",
              "h4",      "h5",       "h6",         "header",     "hgroup",  "hr",   "legend",  "li",       "main",
              "nav",     "ol",       "optgroup",   "option",     "p",       "pre",  "section", "summary",  "table",
              "tbody",   "td",       "tfoot",      "th",         "thead",   "tr",   "ul",      "colgroup", "col"})
            elements.insert(QString::fromLatin1(name), {});
        // Phrasing elements: they are kept with phrasing set.
        for (const char* name :
             {"a",     "abbr",   "area",     "b",   "bdi",      "bdo",   "br",   "button", "cite",  "code",   "data",
              "del",   "dfn",    "em",       "i",   "img",      "input", "ins",  "kbd",    "label", "map",    "mark",
              "meter", "output", "progress", "q",   "rp",       "rt",    "ruby", "s",      "samp",  "select", "small",
              "span",  "strong", "sub",      "sup", "textarea", "time",  "u",    "var",    "wbr"})
            elements.insert(QString::fromLatin1(name), {{}, true});
        // Adds attributes to an element's Kept. Each element named below is in the lists above, so
        // operator[] adds no new element.
        const auto allow = [&elements](const char* element, std::initializer_list<const char*> attributes) {
            for (const char* attribute : attributes)
                elements[QString::fromLatin1(element)].attributes.insert(QString::fromLatin1(attribute));
        };
        allow("a", {"href", "hreflang", "rel", "type"});
        allow("area", {"alt", "coords", "shape", "href", "rel"});
        allow("img", {"src", "alt", "width", "height", "usemap", "ismap"});
        allow("ol", {"start", "reversed", "type"});
        allow("li", {"value"});
        allow("td", {"colspan", "rowspan", "headers"});
        allow("th", {"colspan", "rowspan", "headers", "scope", "abbr"});
        allow("col", {"span"});
        allow("colgroup", {"span"});
        allow("blockquote", {"cite"});
        allow("q", {"cite"});
        allow("del", {"cite", "datetime"});
        allow("ins", {"cite", "datetime"});
        allow("time", {"datetime"});
        allow("data", {"value"});
        allow("details", {"open"});
        allow("input", {"type", "name", "value", "checked", "disabled", "readonly", "placeholder", "size"});
        allow("button", {"type", "name", "value", "disabled"});
        allow("select", {"name", "multiple", "disabled", "size"});
        allow("option", {"value", "selected", "disabled", "label"});
        allow("optgroup", {"label", "disabled"});
        allow("textarea", {"name", "rows", "cols", "disabled", "readonly", "placeholder"});
        allow("label", {"for"});
        allow("fieldset", {"disabled", "name"});
        allow("output", {"for", "name"});
        allow("progress", {"value", "max"});
        allow("meter", {"value", "min", "max", "low", "high", "optimum"});
        allow("map", {"name"});
        return elements;
    }();
    return kept;
}

// What runs, fetches or embeds something, stands for the document's head, or is not shown: left
// out with all it holds. A <picture> keeps only its <img>, and audio and video nothing.
bool leftOut(const QString& name)
{
    // Matched against tagName's lowercase HTML names.
    static const QSet<QString> names = {
        u"script"_s, u"noscript"_s, u"template"_s, u"style"_s,    u"link"_s,     u"meta"_s,   u"base"_s,
        u"title"_s,  u"iframe"_s,   u"frame"_s,    u"frameset"_s, u"noframes"_s, u"object"_s, u"embed"_s,
        u"applet"_s, u"audio"_s,    u"video"_s,    u"source"_s,   u"track"_s,    u"param"_s,  u"canvas"_s,
        u"slot"_s,   u"dialog"_s,   u"keygen"_s,   u"menuitem"_s, u"basefont"_s, u"isindex"_s};
    return names.contains(name);
}

// Elements that HTML no longer knows, and what stands for them.
QString replacementOf(const QString& name)
{
    // Each replacement is among the kept elements, which element() relies on when it dereferences
    // the lookup of the replacement.
    static const QHash<QString, QString> replacements = {
        {u"center"_s, u"div"_s}, {u"strike"_s, u"s"_s},    {u"acronym"_s, u"abbr"_s},  {u"tt"_s, u"code"_s},
        {u"xmp"_s, u"pre"_s},    {u"listing"_s, u"pre"_s}, {u"plaintext"_s, u"pre"_s}, {u"dir"_s, u"ul"_s},
        {u"menu"_s, u"ul"_s},    {u"search"_s, u"div"_s}};
    return replacements.value(name);
}

// The attributes that name other elements of the document by id: kept with the names this
// chapter holds.
bool namesElements(const QString& attribute)
{
    // Their values are id lists. htmlAttributes keeps only the ids that the chapter's markup
    // holds.
    static const QSet<QString> names = {u"for"_s,
                                        u"headers"_s,
                                        u"list"_s,
                                        u"aria-labelledby"_s,
                                        u"aria-describedby"_s,
                                        u"aria-controls"_s,
                                        u"aria-owns"_s,
                                        u"aria-flowto"_s,
                                        u"aria-activedescendant"_s,
                                        u"aria-details"_s,
                                        u"aria-errormessage"_s};
    return names.contains(attribute);
}

// These two names are kept as a class on the <div> or <span> that stands for them.
const QString StyledRoot = u"quiltpage-html"_s;
const QString StyledBody = u"quiltpage-body"_s;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A character that XML allows.
bool allowedInXml(char32_t c)
{
    // XML 1.0's Char range: most control characters, surrogates and U+FFFE/U+FFFF are excluded.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString escaped(QStringView value, bool attribute)
{
    QString out;
    out.reserve(value.size());
    // toUcs4 joins surrogate pairs, so each check sees a whole character.
    for (const char32_t c : value.toUcs4()) {
        if (!allowedInXml(c)) {
            // A form feed becomes a space. Any other character that XML does not allow is dropped.
            if (c == 0xC)
                out += u' ';
            continue;
        }
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            // A double quote is escaped only in attributes, which are always written in double
            // quotes.
            if (attribute) {
                out += u"&quot;";
                break;
            }
            [[fallthrough]];
        default:
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

bool validName(const QString& name)
{
    // Only ASCII names, and no colon: a prefixed name is rejected unless the code adds the prefix
    // itself.
    static const QRegularExpression xmlName(u"^[A-Za-z_][A-Za-z0-9._-]*$"_s);
    return xmlName.match(name).hasMatch();
}

QString tagName(const GumboElement& element)
{
    // A known HTML tag takes Gumbo's normalized name.
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return text(gumbo_normalized_tagname(element.tag));
    GumboStringPiece original = element.original_tag;
    // An element without source text (one that Gumbo made itself) takes the normalized name.
    if (original.length == 0)
        return text(gumbo_normalized_tagname(element.tag));
    // Narrows the piece from the whole start tag to the tag name.
    gumbo_tag_from_original_text(&original);
    QString name = QString::fromUtf8(original.data, qsizetype(original.length));
    // An unknown HTML name is lowercased. An SVG name takes its mixed-case form when Gumbo knows
    // one (for example "foreignObject"). Any other name stays as written.
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return name.toLower();
    if (const char* svg =
            element.tag_namespace == GUMBO_NAMESPACE_SVG ? gumbo_normalize_svg_tagname(&original) : nullptr)
        return text(svg);
    return name;
}

const GumboAttribute* attribute(const GumboElement& element, const char* name)
{
    return gumbo_get_attribute(&element.attributes, name);
}

QString attributeValue(const GumboElement& element, const char* name)
{
    const GumboAttribute* found = attribute(element, name);
    return found ? text(found->value) : QString();
}

template <typename Visit> void forEachChild(const GumboNode& node, Visit visit)
{
    // A template node keeps its children in v.element, as an element does.
    const GumboVector& children = node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        visit(*static_cast<const GumboNode*>(children.data[i]));
}

QString textOf(const GumboNode& node)
{
    // Concatenates the text of every descendant. Comments give nothing.
    if (node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE || node.type == GUMBO_NODE_CDATA)
        return text(node.v.text.text);
    if (node.type != GUMBO_NODE_ELEMENT)
        return {};
    QString all;
    forEachChild(node, [&all](const GumboNode& child) { all += textOf(child); });
    return all;
}

bool isElement(const GumboNode& node)
{
    return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// The markup, parsed as a body's content, its body element.
struct Parsed
{
    explicit Parsed(const QString& markup) : utf8(markup.toUtf8())
    {
        // Parsed as the children of a <body>. With max_errors at 0, no parse errors are recorded.
        GumboOptions options = kGumboDefaultOptions;
        options.fragment_context = GUMBO_TAG_BODY;
        options.max_errors = 0;
        output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    }
    // The output's nodes point into utf8, which lives as long as the Parsed object.
    ~Parsed() { gumbo_destroy_output(&kGumboDefaultOptions, output); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    // The parsed fragment's children stand in its <html> element.
    const GumboNode& root() const { return *output->root; }

    QByteArray utf8;
    GumboOutput* output = nullptr;
};

// An id that XHTML allows: not empty, without blanks.
bool usableId(const QString& id)
{
    // Any whitespace makes an id unusable, so such an id is neither collected nor written.
    static const QRegularExpression blank(u"\\s"_s);
    return !id.isEmpty() && !id.contains(blank);
}

void collectNames(const GumboNode& node, QSet<QString>& ids, QSet<QString>& names)
{
    // A template's content is never written, so names inside it do not count.
    if (!isElement(node) || node.type == GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement& element = node.v.element;
    // What is left out, or stands as its text, names nothing in the chapter.
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML &&
        (leftOut(tagName(element)) || element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_INPUT))
        return;
    // An id goes into both sets. An <a>'s name goes only into names, because a fragment or usemap
    // can reach it but id-list attributes cannot.
    if (const GumboAttribute* id = attribute(element, "id"); id && usableId(text(id->value))) {
        ids.insert(text(id->value));
        names.insert(text(id->value));
    }
    if (element.tag == GUMBO_TAG_A)
        if (const GumboAttribute* name = attribute(element, "name"); name && usableId(text(name->value)))
            names.insert(text(name->value));
    forEachChild(node, [&](const GumboNode& child) { collectNames(child, ids, names); });
}

class Writer
{
public:
    Writer(const XhtmlChapter::Links& links, QSet<QString> ids, QSet<QString> names)
        : m_links(links), m_ids(std::move(ids)), m_names(std::move(names))
    {
    }

    // Writes each child. A <dt> directly in a <dl> that is not followed by a <dt> or <dd> gets an
    // empty <dd>: <dl><dt>A</dt></dl> becomes <dl><dt>A</dt><dd></dd></dl>.
    void children(const GumboNode& node)
    {
        // A term of a description list without a description is one that XHTML does not allow.
        const auto isHtml = [](const GumboNode* n, GumboTag tag) {
            return n && n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag &&
                   n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
        };
        const GumboNode* term = nullptr;
        forEachChild(node, [&](const GumboNode& child) {
            // Text between elements neither inserts a <dd> nor clears the pending term.
            if (term && isElement(child) && !isHtml(&child, GUMBO_TAG_DT) && !isHtml(&child, GUMBO_TAG_DD))
                out(u"<dd></dd>"_s);
            // Each element child resets term. Only a <dt> whose parent is a <dl> sets it.
            if (isElement(child))
                term = isHtml(&node, GUMBO_TAG_DL) && isHtml(&child, GUMBO_TAG_DT) ? &child : nullptr;
            write(child);
        });
        if (term)
            out(u"<dd></dd>"_s);
    }
    // Moves the chapter out: it is called once, after the walk.
    XhtmlChapter take() { return std::move(m_chapter); }

private:
    void write(const GumboNode& node)
    {
        switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Whitespace and CDATA are written as escaped text too.
            out(escaped(text(node.v.text.text), false));
            break;
        case GUMBO_NODE_ELEMENT:
            element(node);
            break;
        default:
            break; // comments, and templates: never shown
        }
    }

    void out(const QString& markup) { m_chapter.body += markup; }

    void element(const GumboNode& node)
    {
        const GumboElement& element = node.v.element;
        const QString name = tagName(element);
        // SVG and MathML go their own way, with their names as tagName gave them.
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            foreignElement(node, name);
            return;
        }
        if (leftOut(name))
            return;
        // A browser makes an <a> again in each element it closes before its end (as it does for
        // <a id="x"/>), where XHTML allows none: within another link, or in a list or table.
        if (name == u"picture" || name == u"html" || name == u"body" || name == u"head" ||
            (name == u"a" && (m_inLink || !parentAllowsLinks(node)))) {
            // The tag goes and its children are written in its place, so their text stays.
            children(node);
            return;
        }
        // An <input type="image"> goes through picture(), which writes only its alt text.
        if (name == u"img" || (name == u"input" && attributeValue(element, "type").toLower() == u"image")) {
            picture(node, name);
            return;
        }
        QString written = name;
        QString addedClass;
        const Kept* kept = nullptr;
        // For example, <center> is written as a <div> with a <div>'s attributes, and an unknown
        // element holding only <b> becomes a <span>.
        if (const auto known = keptElements().constFind(name); known != keptElements().constEnd()) {
            kept = &*known;
        } else if (const QString replacement = replacementOf(name); !replacement.isEmpty()) {
            written = replacement;
            kept = &*keptElements().constFind(replacement);
        } else {
            if (name == StyledRoot || name == StyledBody)
                addedClass = name;
            written = holdsOnlyPhrasing(node) ? u"span"_s : u"div"_s;
            kept = &*keptElements().constFind(written);
        }
        // Cleared first, so that heading() sees only an id this element keeps.
        m_lastId.clear();
        QString attributes = htmlAttributes(element, *kept, addedClass, written);
        const int level = (written == u"h1") ? 1 : (written == u"h2") ? 2 : (written == u"h3") ? 3 : 0;
        if (level)
            attributes = heading(node, level, attributes);
        out(u'<' + written + attributes);
        // Void elements are closed at once, and their children are not written. <input> lands here
        // unless it is an image.
        if (written == u"br" || written == u"hr" || written == u"wbr" || written == u"col" || written == u"input" ||
            written == u"area") {
            out(u"/>"_s);
            return;
        }
        out(u">"_s);
        // Saved and restored, so that an <a> inside this link loses its tag only within it.
        const bool inLink = m_inLink;
        m_inLink = inLink || written == u"a";
        children(node);
        m_inLink = inLink;
        out(u"</"_s + written + u'>');
    }

    static bool parentAllowsLinks(const GumboNode& node)
    {
        // Without an HTML element as parent, a link is allowed.
        const GumboNode* parent = node.parent;
        if (!parent || parent->type != GUMBO_NODE_ELEMENT || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
            return true;
        // Lists, tables and their row groups, and <select>: XHTML allows no <a> directly in them.
        switch (parent->v.element.tag) {
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_DIR:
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

    bool holdsOnlyPhrasing(const GumboNode& node) const
    {
        bool only = true;
        // Text and non-HTML children leave the answer as it is. Once it is false, it stays false.
        forEachChild(node, [&only, this](const GumboNode& child) {
            if (!only || child.type != GUMBO_NODE_ELEMENT)
                return;
            const GumboElement& element = child.v.element;
            if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
                return;
            const QString name = tagName(element);
            const auto known = keptElements().constFind(name);
            // Known elements decide by their phrasing flag, and an element with a replacement
            // counts as not phrasing. Elements that are left out are ignored, and unknown ones are
            // looked into.
            if (known != keptElements().constEnd())
                only = known->phrasing;
            else if (!leftOut(name))
                only = replacementOf(name).isEmpty() && holdsOnlyPhrasing(child);
        });
        return only;
    }

    // The attributes an HTML element keeps, written.
    QString htmlAttributes(const GumboElement& element, const Kept& kept, const QString& addedClass,
                           const QString& written)
    {
        QString out;
        QString classes = addedClass;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const QString name = text(a.name);
            QString value = text(a.value);
            // Namespaced attributes, names XML cannot take and every on… handler are dropped.
            if (a.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE || !validName(name) || name.startsWith(u"on"))
                continue;
            if (name == u"id") {
                // A blank or repeated id is dropped. One that is kept becomes m_lastId for
                // heading().
                if (!takeId(value))
                    continue;
                m_lastId = value;
            } else if (name == u"class") {
                // Classes merge with the added one: "quiltpage-body" and class "intro" give
                // "quiltpage-body intro", written once after the loop.
                classes = QString(classes + u' ' + value).trimmed();
                continue;
            } else if (name == u"href") {
                // linkTarget decides the href. Empty means the attribute is dropped.
                value = linkTarget(value);
                if (value.isEmpty())
                    continue;
            } else if (name == u"style") {
                // A style that fetches something would reach outside the book.
                if (CssText::fetches(value))
                    continue;
            } else if (name == u"width" || name == u"height" || name == u"span" || name == u"colspan" ||
                       name == u"rowspan" || name == u"start" || name == u"size") {
                // These must be unsigned integers: "100" is kept, while "100%" and "50px" are
                // dropped.
                bool number = false;
                value.toUInt(&number);
                if (!number)
                    continue;
            } else if (namesElements(name)) {
                // Only ids that the chapter holds are kept: headers="a gone" becomes "a" when only
                // "a" exists. With none left, the attribute goes.
                QStringList held;
                for (const QString& id : value.split(u' ', Qt::SkipEmptyParts))
                    if (m_ids.contains(id))
                        held.append(id);
                if (held.isEmpty())
                    continue;
                value = held.join(u' ');
            } else if (name == u"usemap") {
                // The character before the name is skipped unchecked: "#m" is kept when "m" is
                // among the names.
                if (!m_names.contains(value.mid(1)))
                    continue;
            } else if (name == u"name" && written == u"a") {
                // What a fragment names on an <a> becomes its id.
                if (attribute(element, "id") || !takeId(value))
                    continue;
                out += QStringLiteral(" id=\"%1\"").arg(escaped(value, true));
                m_lastId = value;
                continue;
            } else if (!isGlobal(name) && !kept.attributes.contains(name)) {
                continue;
            }
            out += u' ' + name + u"=\"" + escaped(value, true) + u'"';
        }
        if (!classes.isEmpty())
            out += QStringLiteral(" class=\"%1\"").arg(escaped(classes, true));
        return out;
    }

    static bool isGlobal(const QString& name)
    {
        static const QSet<QString> global = {u"title"_s,    u"lang"_s,      u"dir"_s,       u"hidden"_s,
                                             u"tabindex"_s, u"accesskey"_s, u"translate"_s, u"spellcheck"_s,
                                             u"role"_s,     u"style"_s};
        // style is global, but htmlAttributes checks it above before this is asked.
        return global.contains(name) || name.startsWith(u"aria-") || name.startsWith(u"data-");
    }

    // Whether the id is this chapter's first element of that id (a later one loses it).
    bool takeId(const QString& id)
    {
        // The first element written with an id keeps it. Every later claim of the same id is
        // refused.
        if (!usableId(id) || m_written.contains(id))
            return false;
        m_written.insert(id);
        return true;
    }

    QString linkTarget(const QString& href) const
    {
        // A fragment is percent-decoded and handed to m_links.place(). Its answer is written, and
        // an empty answer drops the href.
        if (href.startsWith(u'#'))
            return m_links.place(QUrl::fromPercentEncoding(href.mid(1).toUtf8()));
        const QUrl url(href);
        // Only valid, absolute, non-javascript addresses are kept, written encoded. Relative ones
        // are dropped.
        if (!url.isValid() || url.scheme() == u"javascript" || url.isRelative())
            return {};
        return QString::fromUtf8(url.toEncoded());
    }

    // h1 to h3 head the chapter's parts in the book's contents: each has an id.
    QString heading(const GumboNode& node, int level, QString attributes)
    {
        // The element's own id, else "heading-N" from the count of headings so far plus one,
        // skipping names in the markup and ids written. If the markup holds "heading-3", the third
        // heading without an id gets "heading-4".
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
        // A heading with no text still gets its id but is not listed.
        if (!title.isEmpty())
            m_chapter.headings.append({level, id, title});
        return attributes;
    }

    void picture(const GumboNode& node, const QString& name)
    {
        const GumboElement& element = node.v.element;
        const QString alt = attributeValue(element, "alt");
        const QString source = attributeValue(element, "src");
        // Only a data: source is packaged. Any other source, and every image input, is written as
        // its alt text.
        const QString packaged = source.startsWith(u"data:") ? m_links.picture(source) : QString();
        if (packaged.isEmpty() || name != u"img") {
            out(escaped(alt, false));
            return;
        }
        // A copy of the <img> entry without src and alt, so htmlAttributes does not write them a
        // second time.
        Kept kept = keptElements().value(u"img"_s);
        kept.attributes.remove(u"src"_s);
        kept.attributes.remove(u"alt"_s);
        out(QStringLiteral("<img src=\"%1\" alt=\"%2\"").arg(escaped(packaged, true), escaped(alt, true)) +
            htmlAttributes(element, kept, QString(), name) + u"/>");
    }

    // SVG and MathML, as they are but for what runs, links out of the package, fetches or names no XML
    // name.
    void foreignElement(const GumboNode& node, const QString& name)
    {
        const GumboElement& element = node.v.element;
        const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
        // Dropped with all it holds: scripts, foreignObject, names XML cannot take, a style that
        // fetches, and animations of a link.
        if (name == u"script" || name == u"foreignObject" || !validName(name) ||
            (name == u"style" && CssText::fetches(textOf(node))) || (svg && setsALink(element, name)))
            return;
        QString attributes;
        // Only the outermost foreign element declares the namespaces, and it records that the
        // chapter holds SVG or MathML.
        if (m_foreignDepth == 0) {
            attributes = svg ? u" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""_s
                             : u" xmlns=\"http://www.w3.org/1998/Math/MathML\""_s;
            (svg ? m_chapter.svg : m_chapter.mathMl) = true;
        }
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
            QString attributeName = text(a.name);
            QString value = text(a.value);
            // Namespace declarations are dropped, because the outermost element writes its own.
            if (!validName(attributeName) || attributeName.startsWith(u"on") ||
                a.attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS)
                continue;
            // Decided before the prefix is added, so both href and xlink:href count as references.
            const bool reference = attributeName == u"href";
            if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK)
                attributeName.prepend(u"xlink:"_s);
            else if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XML)
                attributeName.prepend(u"xml:"_s);
            if (attributeName == u"id" && !takeId(value))
                continue;
            if (holdsStyle(attributeName) && CssText::fetches(value))
                continue;
            if (reference) {
                // An image without a packaged picture is dropped whole, before anything of it is
                // written.
                if (name == u"image") {
                    value = value.startsWith(u"data:") ? m_links.picture(value) : QString();
                    if (value.isEmpty())
                        return;
                } else if (!value.startsWith(u'#') || !m_ids.contains(value.mid(1))) {
                    value = name == u"a" ? linkTarget(value) : QString();
                }
                if (value.isEmpty())
                    continue;
            }
            attributes += u' ' + attributeName + u"=\"" + escaped(value, true) + u'"';
        }
        out(u'<' + name + attributes + u'>');
        ++m_foreignDepth;
        children(node);
        --m_foreignDepth;
        out(u"</"_s + name + u'>');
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
    const QSet<QString> m_ids;   // in the chapter's markup
    const QSet<QString> m_names; // ids, and the names of <a> elements
    QSet<QString> m_written;     // the ids written so far
    QString m_lastId;            // the id the element last written keeps, if any
    // How many foreign elements are open around the one being written.
    int m_foreignDepth = 0;
    // Whether an <a> is open around the element being written.
    bool m_inLink = false;
    XhtmlChapter m_chapter;
};

} // namespace

XhtmlChapter XhtmlChapter::fromMarkup(const QString& markup, const Links& links)
{
    const Parsed parsed(markup);
    QSet<QString> ids;
    QSet<QString> names;
    // Names are gathered over the whole markup first, so attributes can name ids that stand later
    // in it.
    collectNames(parsed.root(), ids, names);
    Writer writer(links, std::move(ids), std::move(names));
    writer.children(parsed.root());
    return writer.take();
}

QSet<QString> XhtmlChapter::namesIn(const QString& markup)
{
    const Parsed parsed(markup);
    QSet<QString> ids;
    QSet<QString> names;
    // The same gathering as fromMarkup, giving the ids together with the <a> names.
    collectNames(parsed.root(), ids, names);
    return names;
}

QString XhtmlChapter::xmlEscaped(QStringView text)
{
    // The attribute form: it escapes double quotes too, and drops or replaces what XML does not
    // allow.
    return escaped(text, true);
}
