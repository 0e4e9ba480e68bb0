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

} // namespace CssText
