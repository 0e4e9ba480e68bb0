/*
 * Parses markup into a gumbo tree and reads it back as a browser would serialize it. Parsed keeps
 * the UTF-8 bytes alive as long as the tree, which points into them, and frees the tree when
 * destroyed. The helpers walk children through forEachChild and convert gumbo's C strings.
 */
#include "output/gumbotree.h"

namespace GumboTree {

Parsed::Parsed(const QString& markup) : m_utf8(markup.toUtf8())
{
    GumboOptions options = kGumboDefaultOptions;
    // Parsed as content placed in a body, not as a whole document.
    options.fragment_context = GUMBO_TAG_BODY;
    // No parse errors are recorded, and parsing still goes on through bad markup.
    options.max_errors = 0;
    m_output = gumbo_parse_with_options(&options, m_utf8.constData(), size_t(m_utf8.size()));
}

Parsed::~Parsed()
{
    gumbo_destroy_output(&kGumboDefaultOptions, m_output);
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString tagName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return text(gumbo_normalized_tagname(element.tag));
    GumboStringPiece original = element.original_tag;
    // With no original text, as for an element the parser inserted, only the normalized name is
    // left.
    if (original.length == 0)
        return text(gumbo_normalized_tagname(element.tag));
    // Narrows the whole original tag, such as <foreignObject x="1">, to its name alone.
    gumbo_tag_from_original_text(&original);
    QString name = QString::fromUtf8(original.data, qsizetype(original.length));
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return name.toLower();
    // SVG names with a known camel case get it, such as foreignobject becoming foreignObject;
    // others keep the case as typed.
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

QString textOf(const GumboNode& node)
{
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

bool isHtml(const GumboNode& node, GumboTag tag)
{
    return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == tag &&
           node.v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool holdsAny(const GumboNode& node, std::initializer_list<GumboTag> tags)
{
    bool found = false;
    // Stops looking once something is found and descends only through elements, so templates are
    // never searched.
    forEachChild(node, [&](const GumboNode& child) {
        if (found || child.type != GUMBO_NODE_ELEMENT)
            return;
        for (const GumboTag tag : tags)
            found = found || isHtml(child, tag);
        found = found || holdsAny(child, tags);
    });
    return found;
}

QList<const GumboNode*> elementChildren(const GumboNode& node)
{
    QList<const GumboNode*> children;
    forEachChild(node, [&](const GumboNode& child) {
        if (child.type == GUMBO_NODE_ELEMENT)
            children.append(&child);
    });
    return children;
}

} // namespace GumboTree
