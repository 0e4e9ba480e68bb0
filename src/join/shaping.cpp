/*
 * Builds the joined file's body from the pages read. Shaper, made once over all pages, first
 * claims the contents id and one anchor per page in a shared Names. It then works out, page by
 * page in order, which of each page's names clash with earlier ones and what they become, and
 * which part each page address leads to. shaped() copies each page's markup, replacing only the
 * references whose value changes and writing each with the escaping its place needs. References
 * are expected in ascending order: one that starts before text already copied, or runs past the
 * markup's end, is left as it is.
 */
#include "join/shaping.h"

#include "join/chapternames.h"
#include "join/csstext.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// As the markup writes a text in an attribute, or in an element.
QString escapedAttribute(const QString& value)
{
    // toHtmlEscaped also escapes double quotes, which an attribute needs. A no-break space is
    // written as &nbsp; so that it stays visible in the markup.
    QString escaped = value.toHtmlEscaped();
    escaped.replace(QChar(0xA0), QStringLiteral("&nbsp;"));
    return escaped;
}

QString escapedText(const QString& text)
{
    // Unlike the attribute form, quotes stay as they are, which text content allows.
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(QChar(0xA0), QStringLiteral("&nbsp;"));
    return escaped;
}

// As the markup writes a reference's new value where the reference stands.
QString written(const QString& value, Reference::Written how)
{
    switch (how) {
    case Reference::InAttribute:
        return escapedAttribute(value);
    case Reference::AsText:
        return escapedText(value);
    case Reference::AsRawText:
        // Raw text (as in a <style> element) reads no entities, so the value goes in unchanged.
        break;
    }
    return value;
}

QString percentDecoded(const QString& fragment)
{
    // A fragment may be percent-encoded: "#a%20b" names "a b". Decoding lets it match a name
    // written plainly.
    return QUrl::fromPercentEncoding(fragment.toUtf8());
}

// A name written so that CSS reads it back whole inside url(), quoted or not; and without a "<", so
// that it cannot end the <style> element it stands in (as "</style" would).
QString cssEscaped(const QString& name)
{
    QString result;
    for (const QChar c : name) {
        if (c == u'<') {
            result += u"\\3C "_s;
            continue;
        }
        if (c == u'\\' || c == u'"' || c == u'\'' || c == u'(' || c == u')' || c.isSpace())
            result += u'\\';
        result += c;
    }
    return result;
}

// The names of the parts, made unique in the file.
class Names
{
public:
    // Records the name as taken and returns it unchanged, without checking for a clash. The caller
    // decides whether the name is free.
    QString claim(const QString& name)
    {
        m_used.insert(name);
        return name;
    }

    // What a part renames: each of its names that is used already.
    QHash<QString, QString> renamesFor(const QStringList& names)
    {
        // own keeps new numbers clear of this part's other names. If "x" is taken and the part
        // also has "x-2", its "x" becomes "x-3", not "x-2".
        const QSet<QString> own(names.cbegin(), names.cend());
        QHash<QString, QString> renames;
        for (const QString& name : names) {
            // A name that is not yet used stays as it is. A name listed twice in the part is
            // renamed once.
            if (!m_used.contains(name) || renames.contains(name))
                continue;
            // Every number below the one tried last for this name is taken for good.
            int& number = m_nextNumber[name];
            // Numbering starts at 2. The first clash of "note" becomes "note-2". A later part's
            // "note" starts trying at "note-3", because m_nextNumber remembers where the last
            // renaming stopped.
            number = std::max(number, 2);
            while (m_used.contains(numbered(name, number)) || own.contains(numbered(name, number)))
                ++number;
            // The post-increment makes the next renaming of this name start after the number just
            // claimed.
            renames.insert(name, claim(numbered(name, number++)));
        }
        // The names a part keeps are claimed only after its renames are chosen. Later parts then
        // see them as used.
        for (const QString& name : names) {
            if (!renames.contains(name))
                claim(name);
        }
        return renames;
    }

private:
    static QString numbered(const QString& name, int number) { return name + u'-' + QString::number(number); }

    QSet<QString> m_used;
    QHash<QString, int> m_nextNumber; // the number a name's next renaming tries first
};

class Shaper
{
public:
    Shaper(const QList<PageRead>& pages, const Shaping& shaping) : m_pages(pages), m_shaping(shaping)
    {
        // The contents id and the anchors are claimed before any page's names. A page's own
        // "quiltpage-1" is therefore the one renamed, and earlier parts keep their names while
        // later ones yield.
        m_contentsId = m_names.claim(QStringLiteral("quiltpage-contents"));
        for (qsizetype i = 0; i < pages.size(); ++i)
            m_anchors.append(m_names.claim(QStringLiteral("quiltpage-%1").arg(i + 1)));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const PageRead& page = pages.at(i);
            m_renames.append(m_names.renamesFor(page.names));
            m_ownNames.append(QSet<QString>(page.names.cbegin(), page.names.cend()));
            for (const QString& address : page.addresses) {
                // For a page joined twice, each of its addresses leads to its first part only.
                if (!m_partOf.contains(address))
                    m_partOf.insert(address, i);
            }
        }
    }

    ShapedPage shaped() const
    {
        ShapedPage shaped;
        if (m_shaping.contents)
            shaped.contents = contents();
        for (qsizetype i = 0; i < m_pages.size(); ++i)
            shaped.parts.append(QStringLiteral("<a id=\"%1\"></a>").arg(m_anchors.at(i)) + part(i));
        return shaped;
    }

private:
    // The page's markup with each of its references as it now reads.
    QString part(qsizetype index) const
    {
        const PageRead& page = m_pages.at(index);
        const QString& markup = page.markup;
        QString result;
        qsizetype copied = 0;
        for (const Reference& reference : page.references) {
            const QString value = rewritten(index, reference);
            // An unchanged value leaves the markup untouched there. Overlapping references and
            // references past the end are skipped.
            if (value == reference.value || reference.at < copied || reference.at + reference.length > markup.size())
                continue;
            // result is filled only once the first reference changes. Until then nothing is
            // copied.
            if (result.isEmpty())
                result.reserve(markup.size() + 64);
            result += QStringView(markup).sliced(copied, reference.at - copied);
            result += written(value, reference.written);
            copied = reference.at + reference.length;
        }
        // When nothing changed, copied is still 0, and the page's markup is returned as it is.
        if (copied == 0)
            return markup;
        result += QStringView(markup).sliced(copied);
        return result;
    }

    QString rewritten(qsizetype index, const Reference& reference) const
    {
        const QHash<QString, QString>& renames = m_renames.at(index);
        // Looks the name up as written, then percent-decoded, and keeps it when neither is
        // renamed.
        const auto renamed = [&renames](const QString& name) {
            return renames.value(name, renames.value(percentDecoded(name), name));
        };
        switch (reference.kind) {
        case Reference::Name:
            // The names themselves (ids, and the names of <a> and <map>) are looked up only as
            // written.
            return renames.value(reference.value, reference.value);
        case Reference::Fragment:
            // Only a fragment within the page, such as "#top", is renamed. Other values are left
            // as they are.
            return reference.value.startsWith(u'#') ? u'#' + renamed(reference.value.mid(1)) : reference.value;
        case Reference::NameList: {
            // A name list splits at HTML whitespace. Each token is renamed on its own, and the
            // whitespace between tokens is kept.
            static const QRegularExpression name(QStringLiteral("[^\\t\\n\\f\\r ]+"));
            return replaced(reference.value, name, [&](const QRegularExpressionMatch& match) {
                return renames.value(match.captured(), match.captured());
            });
        }
        case Reference::CssUrls: {
            // The name may hold CSS escapes, "\3A " with its space among them.
            static const QRegularExpression url(
                QStringLiteral("url\\(\\s*(['\"]?)#((?:\\\\[0-9A-Fa-f]{1,6}\\s?|\\\\.|[^'\")\\s\\\\])*)\\1\\s*\\)"),
                QRegularExpression::CaseInsensitiveOption);
            // The name is unescaped before the lookup. An unchanged name keeps its original text.
            // A renamed one is rewritten with the same quote and CSS-escaped.
            return replaced(reference.value, url, [&](const QRegularExpressionMatch& match) {
                const QString name = CssText::unescaped(match.capturedView(2));
                const QString newName = renamed(name);
                return newName == name ? match.captured()
                                       : QStringLiteral("url(%1#%2%1)").arg(match.captured(1), cssEscaped(newName));
            });
        }
        case Reference::Link: {
            const auto part = m_partOf.constFind(reference.linkTarget);
            // Without linkPages, or for an address that is not among the joined pages, the link
            // stays as it was.
            if (!m_shaping.linkPages || part == m_partOf.constEnd())
                return reference.value;
            return u'#' + target(*part, reference.fragment);
        }
        }
        return reference.value;
    }

    // Where a fragment leads in a part: the name it names there, as it is now called, else the
    // part's anchor.
    QString target(qsizetype part, const QString& fragment) const
    {
        // The fragment is tried as written, then percent-decoded. An empty fragment, or a name the
        // part does not hold, leads to the part's anchor.
        for (const QString& name : {fragment, percentDecoded(fragment)}) {
            if (!name.isEmpty() && m_ownNames.at(part).contains(name))
                return m_renames.at(part).value(name, name);
        }
        return m_anchors.at(part);
    }

    static QString replaced(const QString& text, const QRegularExpression& pattern,
                            const std::function<QString(const QRegularExpressionMatch&)>& replacement)
    {
        QString result;
        qsizetype copied = 0;
        // Text between matches is copied unchanged, and each match is replaced in order.
        for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
            result += QStringView(text).sliced(copied, match.capturedStart() - copied);
            result += replacement(match);
            copied = match.capturedEnd();
        }
        return result + QStringView(text).sliced(copied);
    }

    QString contents() const
    {
        QString list = QStringLiteral("<nav id=\"%1\" aria-label=\"Contents\"><ol>").arg(m_contentsId);
        // One chapter name for each page, in page order, escaped as text.
        const QStringList names = ChapterNames::of(m_pages);
        for (qsizetype i = 0; i < m_pages.size(); ++i)
            list += QStringLiteral("<li><a href=\"#%1\">%2</a></li>").arg(m_anchors.at(i), escapedText(names.at(i)));
        return list + QStringLiteral("</ol></nav>");
    }

    const QList<PageRead>& m_pages;
    const Shaping& m_shaping;
    Names m_names;
    QString m_contentsId;
    QStringList m_anchors;
    QList<QHash<QString, QString>> m_renames;
    QList<QSet<QString>> m_ownNames;
    QHash<QString, qsizetype> m_partOf;
};

} // namespace

ShapedPage shapedPage(const QList<PageRead>& pages, const Shaping& shaping)
{
    return Shaper(pages, shaping).shaped();
}
