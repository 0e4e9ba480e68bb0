/*
 * Writes text for XML: escaped() walks the text by code point, drops what XML 1.0 does not allow
 * and turns markup characters into references, while validName() checks names against an ASCII
 * pattern.
 */
#include "output/xmltext.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// A character that XML allows.
bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace XmlText {

QString escaped(QStringView value, bool attribute)
{
    QString out;
    out.reserve(value.size());
    for (const char32_t c : value.toUcs4()) {
        if (!allowedInXml(c)) {
            // A form feed becomes a space so the words it separated stay apart; other disallowed
            // characters vanish.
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
        // Only double quotes are escaped and apostrophes never, so the value must be written
        // between double quotes.
        case u'"':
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
    // No colon and no non-ASCII letter: "data-x" passes, "xml:lang" and "1a" do not.
    static const QRegularExpression xmlName(u"^[A-Za-z_][A-Za-z0-9._-]*$"_s);
    return xmlName.match(name).hasMatch();
}

} // namespace XmlText
