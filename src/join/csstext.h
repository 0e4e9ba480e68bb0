#pragma once

#include <QString>
#include <QStringView>

// What CSS text says, as a browser reads it.
namespace CssText {

// The text with its escapes undone: "\3A " and "\:" are ":".
QString unescaped(QStringView text);

// Whether a style (a sheet, or a style attribute's declarations) would fetch anything when shown: a
// url() or src() of anything but a place in its own document ("#name"), an image-set(), image(),
// cross-fade() or element() (which take addresses as strings too), or an @import. Escapes and
// comments cannot hide one.
bool fetches(QStringView css);

// The declarations of a style attribute as an EPUB takes them: without those whose name is no
// property's (an old browser's "*zoom: 1") or that have no value, and without direction and
// unicode-bidi, which a book leaves to its markup. Empty when the style would fetch something, or cannot be read whole
// (a string or a parenthesis not closed).
QString bookDeclarations(QStringView declarations);

// A style sheet without the declarations of direction and unicode-bidi.
QString withoutDirection(QStringView sheet);

} // namespace CssText
