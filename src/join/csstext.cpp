/*
 * Reads CSS text the way a browser would, for three uses: telling whether a style would fetch
 * anything, keeping only the declarations a book may carry, and cutting direction and unicode-bidi
 * out of a sheet. unescaped undoes escapes before fetches looks for functions, so escapes cannot
 * hide them. readDeclarations walks the text once, stepping over strings, comments and
 * parentheses, and cuts it at top-level ";" and "}" into Declarations. bookDeclarations and
 * withoutDirection then keep or cut those pieces by their offsets into the text as given.
 */
#include "join/csstext.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace CssText {

QString unescaped(QStringView text)
{
    // A backslash with one to six hex digits takes one whitespace character after them, so "\3A b"
    // reads ":b". A backslash before any other character that is not a line break stands for that
    // character. A backslash before a line break, or at the end of the text, matches neither
    // branch and stays as it is.
    static const QRegularExpression escape(u"\\\\(?:([0-9A-Fa-f]{1,6})[ \\t\\n\\r\\f]?|([^\\n\\r\\f0-9A-Fa-f]))"_s);
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : escape.globalMatch(text)) {
        // Copies the plain text between the end of the previous escape and the start of this one.
        result += text.sliced(copied, match.capturedStart() - copied);
        if (match.hasCaptured(1)) {
            const char32_t code = match.captured(1).toUInt(nullptr, 16);
            // At most six hex digits fit in the unsigned value. Zero, anything above U+10FFFF and
            // the surrogates become U+FFFD, as "\D800" does.
            result += code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)
                          ? QString(QChar::ReplacementCharacter)
                          : QString::fromUcs4(&code, 1);
        } else {
            result += match.captured(2);
        }
        copied = match.capturedEnd();
    }
    // The tail after the last escape; text without escapes comes back whole.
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
        // Only url() and src() whose argument starts with "#" are let pass: "url('#clip')" does,
        // "url(a.png)" and an empty "url()" do not, and image-set() and the others always count.
        if (!reference || match.capturedView(2) != u"#")
            return true;
    }
    return false;
}

namespace {

// A declaration of CSS text: where it stands, and the property it names (empty when none can be read).
struct Declaration
{
    // Just after the ";", "{" or "}" that came before it, or 0.
    qsizetype start;
    qsizetype end; // at its ";", "}" or the text's end
    // Lowercased; empty when there is no colon, or when the text before the first colon is no
    // plain name, as with "*zoom".
    QString property;
};

// The declarations of a declaration list, or of the rules of a sheet (what stands before a "{" is
// a selector or an at-rule's prelude, not a declaration); false when a string, a comment or a
// parenthesis is not closed.
bool readDeclarations(QStringView css, QList<Declaration>& declarations)
{
    // Where the piece being read began.
    qsizetype start = 0;
    // Open parentheses: ";" and "}" inside them, as in a url(), do not end a declaration.
    int depth = 0;
    // Closes the piece [start, at), for example "color:red" from "a{color:red;x}".
    const auto end = [&](qsizetype at) {
        const QStringView text = css.sliced(start, at - start);
        const qsizetype colon = text.indexOf(u':');
        QString property;
        // A colon at 0 means no name; a later colon inside a string is not reached, since only the
        // first one counts.
        if (colon > 0) {
            // A custom property ("--x") or an identifier that may start with one "-". A piece
            // whose name fails is still listed, with an empty property.
            static const QRegularExpression name(u"^\\s*(--[\\w-]+|-?[A-Za-z_][\\w-]*)\\s*$"_s);
            const QRegularExpressionMatch match = name.match(text.first(colon).toString());
            if (match.hasMatch())
                property = match.captured(1).toLower();
        }
        // Whitespace-only pieces, such as the one after the last ";", are left out.
        if (!text.trimmed().isEmpty())
            declarations.append({start, at, property});
        start = at + 1;
    };
    for (qsizetype at = 0; at < css.size(); ++at) {
        const QChar c = css.at(at);
        // The escaped character is skipped, so "\;" does not end a declaration.
        if (c == u'\\') {
            ++at;
        } else if (c == u'"' || c == u'\'') {
            // A string ends at its own quote; a raw line break in it makes the text unreadable.
            for (++at; at < css.size() && css.at(at) != c; ++at) {
                if (css.at(at) == u'\\')
                    ++at;
                else if (css.at(at) == u'\n')
                    return false;
            }
            // The text ended inside the string.
            if (at >= css.size())
                return false;
        } else if (c == u'/' && at + 1 < css.size() && css.at(at + 1) == u'*') {
            at = css.indexOf(u"*/", at + 2);
            if (at < 0)
                return false;
            ++at;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A ")" with no "(" before it.
            if (--depth < 0)
                return false;
        } else if (depth == 0 && (c == u';' || c == u'}')) {
            end(at);
        } else if (depth == 0 && c == u'{') {
            // What stood before the "{" is dropped by moving the start past it; it is never
            // listed.
            start = at + 1;
        }
    }
    // The last piece needs no ";": "color:red" alone is still read.
    end(css.size());
    // A "(" still open at the end makes the text unreadable, even though its pieces were listed.
    return depth == 0;
}

bool directional(const QString& property)
{
    // Compared with the lowercased name, so "Direction" matches as well.
    return property == u"direction" || property == u"unicode-bidi";
}

} // namespace

QString bookDeclarations(QStringView declarations)
{
    QList<Declaration> read;
    // Either test empties the whole result, not only the offending declaration.
    if (fetches(declarations) || !readDeclarations(declarations, read))
        return {};
    QStringList kept;
    for (const Declaration& declaration : std::as_const(read)) {
        const QStringView text = declarations.sliced(declaration.start, declaration.end - declaration.start).trimmed();
        // A property, and a value for it.
        if (!declaration.property.isEmpty() && !directional(declaration.property) &&
            !text.sliced(text.indexOf(u':') + 1).trimmed().isEmpty())
            kept.append(text.toString());
    }
    // For "color: red;*zoom:1;direction:rtl;margin:" this gives "color: red".
    return kept.join(u"; ");
}

QString withoutDirection(QStringView sheet)
{
    QList<Declaration> read;
    // The result is not checked: declarations read before an unclosed string or comment are still
    // cut, and what follows is copied as it stands.
    readDeclarations(sheet, read);
    QString out;
    qsizetype copied = 0;
    for (const Declaration& declaration : std::as_const(read)) {
        if (!directional(declaration.property))
            continue;
        // Copies up to the start of the directional piece; since the start follows the previous
        // ";", "a{color:red; direction:rtl}" becomes "a{color:red;}".
        out += sheet.sliced(copied, declaration.start - copied);
        // The declaration goes with the ";" that ends it; a "}" stays.
        copied =
            declaration.end < sheet.size() && sheet.at(declaration.end) == u';' ? declaration.end + 1 : declaration.end;
    }
    return out + sheet.sliced(copied);
}

} // namespace CssText
