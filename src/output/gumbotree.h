#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <gumbo.h>

#include <initializer_list>

// Reading the tree that gumbo parses markup into, as a browser would: names as the browser writes
// them, text, attributes and children.
namespace GumboTree {

// The markup, parsed as a body's content; its children stand in the fragment's <html> element.
class Parsed
{
public:
    explicit Parsed(const QString& markup);
    ~Parsed();
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    const GumboNode& root() const { return *m_output->root; }

private:
    QByteArray m_utf8; // the parsed text, which the tree points into
    GumboOutput* m_output = nullptr;
};

QString text(const char* utf8);
// The element's name as the browser serializes it: lower case in HTML, SVG's own case in SVG.
QString tagName(const GumboElement& element);
const GumboAttribute* attribute(const GumboElement& element, const char* name);
// The attribute's value, empty when the element has none.
QString attributeValue(const GumboElement& element, const char* name);
// The text a node holds, at any depth.
QString textOf(const GumboNode& node);
bool isElement(const GumboNode& node); // an element or a template
bool isHtml(const GumboNode& node, GumboTag tag);
// Whether an element holds an HTML element of one of these tags, at any depth.
bool holdsAny(const GumboNode& node, std::initializer_list<GumboTag> tags);
// The element children of a node, in order.
QList<const GumboNode*> elementChildren(const GumboNode& node);

template <typename Visit> void forEachChild(const GumboNode& node, Visit visit)
{
    const GumboVector& children = node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        visit(*static_cast<const GumboNode*>(children.data[i]));
}

} // namespace GumboTree
