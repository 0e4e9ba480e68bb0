#include "join/csstext.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace CssText {

QString unescaped(QStringView text)
{
    static const QRegularExpression escape(u"\\\\(?:([0-9A-Fa-f]{1,6})[ \\t\\n\\r\\f]?|([^\\n\\r\\f0-9A-Fa-f]))"_s);
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : escape.globalMatch(text)) {
        result += text.sliced(copied, match.capturedStart() - copied);
        if (match.hasCaptured(1)) {
            const char32_t code = match.captured(1).toUInt(nullptr, 16);
            result += code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)
                          ? QString(QChar::ReplacementCharacter)
                          : QString::fromUcs4(&code, 1);
        } else {
            result += match.captured(2);
        }
        copied = match.capturedEnd();
    }
    return result + text.sliced(copied);
}

bool fetches(QStringView css)
{
    static const QRegularExpression comment(u"/\\*.*?(\\*/|$)"_s, QRegularExpression::DotMatchesEverythingOption);
    const QString read = unescaped(css).remove(comment).toLower();
    if (read.contains(u"@import"))
        return true;
    static const QRegularExpression function(
        u"(?<![\\w-])(?:-webkit-|-moz-)?(url|src|image-set|image|cross-fade|element)\\s*\\(\\s*['\"]?\\s*(.?)"_s);
    for (const QRegularExpressionMatch& match : function.globalMatch(read)) {
        const bool reference = match.capturedView(1) == u"url" || match.capturedView(1) == u"src";
        if (!reference || match.capturedView(2) != u"#")
            return true;
    }
    return false;
}

} // namespace CssText
