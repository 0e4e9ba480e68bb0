#pragma once

#include <QSet>
#include <QString>

#include <optional>

// What the XHTML of an EPUB chapter holds of HTML, as EPUB checkers (and the readers that validate)
// take it: which elements it keeps and which attributes each, what stands for the elements HTML no
// longer knows, and which attribute values it allows.
namespace XhtmlRules {

// An HTML element that a chapter keeps: the attributes it keeps besides the global ones, and
// whether it is phrasing content (it may stand in a paragraph).
struct Element
{
    QSet<QString> attributes;
    bool phrasing = false;
};
// The element of that name, or none when a chapter does not keep it.
const Element* element(const QString& name);

// What runs, fetches or embeds something, stands for the document's head, is not shown, or is a
// control of a form that a book cannot use: left out with all it holds.
bool leftOut(const QString& name);

// What stands for an element that HTML no longer knows, or that a book shows as it shows text (a
// button, a label); empty when none does.
QString replacementOf(const QString& name);

// Whether an element holds phrasing content only (a paragraph, a heading, a span), not blocks.
bool holdsPhrasing(const QString& name);
// Whether an element takes the content of its parent (a link, an insertion).
bool transparent(const QString& name);

// Whether an attribute may stand on any element.
bool global(const QString& attribute);
// The attributes that name other elements of the document by their ids.
bool namesElements(const QString& attribute);

// The value that the attribute of an element of a chapter is written with, or none when that
// element may not hold the attribute with that value (a tabindex that is no number, a role that
// the element may not take, a date that is no date). Links, ids, names and styles are the
// chapter's own to make, and pass unchanged.
std::optional<QString> value(const QString& element, const QString& attribute, const QString& value);

} // namespace XhtmlRules
