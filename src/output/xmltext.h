#pragma once

#include <QString>
#include <QStringView>

// Text and names as XML writes them.
namespace XmlText {

// Text as XML writes it in an element (or, with attribute, in an attribute's value): markup
// characters as references, a form feed as a space, and without the other characters that XML does
// not allow.
QString escaped(QStringView value, bool attribute);
// Whether a name of an element or attribute is one XML allows (of the ASCII ones HTML uses).
bool validName(const QString& name);

} // namespace XmlText
