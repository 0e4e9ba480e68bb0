#include "output/pagestyling.h"

#include <algorithm>

namespace {

// The raw text of a <style> element ends at "</style": a sheet's text must not hold one. In CSS
// "\/" is "/" wherever it may stand (strings, comments).
QString styleElement(const QString& css)
{
    return QStringLiteral("<style>") + QString(css).replace(QStringLiteral("</"), QStringLiteral("<\\/")) +
           QStringLiteral("</style>");
}

QString sheetName(qsizetype index)
{
    return QStringLiteral("s%1").arg(index + 1);
}

QString attributes(const PageStyles::Attributes& pairs)
{
    QString text;
    for (const auto& [name, value] : pairs)
        text += u' ' + name + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
    return text;
}

} // namespace

void PageStyling::add(const PageRead& read)
{
    Page& page = m_pages.emplace_back();
    if (!read.styles)
        return;
    m_any = true;
    // Each text once in the file: its index, the first time it is seen.
    const auto indexOf = [](QHash<QString, qsizetype>& index, QStringList& texts, const QString& text) {
        auto known = index.constFind(text);
        if (known == index.constEnd()) {
            known = index.insert(text, texts.size());
            texts.append(text);
        }
        return *known;
    };
    for (const PageStyles::Sheet& sheet : read.styles->sheets) {
        if (!sheet.global.isEmpty()) {
            const qsizetype global = indexOf(m_globalIndex, m_globals, sheet.global);
            if (!page.globals.contains(global))
                page.globals.append(global);
        }
        if (!sheet.scoped.isEmpty()) {
            const qsizetype scoped = indexOf(m_sheetIndex, m_sheets, sheet.scoped);
            if (!page.sheets.contains(scoped))
                page.sheets.append(scoped);
        }
    }
    // The page's own style stands after the frame's.
    QString style = read.styles->frame;
    PageStyles::Attributes others;
    for (const auto& [name, value] : read.styles->rootAttributes) {
        if (name == u"style")
            style += u' ' + value;
        else
            others.append({name, value});
    }
    QStringList names;
    for (const qsizetype sheet : std::as_const(page.sheets))
        names.append(sheetName(sheet));
    page.start =
        QStringLiteral("<div class=\"quiltpage-part\" data-quiltpage-sheets=\"%1\"><quiltpage-html "
                       "data-quiltpage-root style=\"%2\"%3><quiltpage-body%4>")
            .arg(names.join(u' '), style.toHtmlEscaped(), attributes(others), attributes(read.styles->bodyAttributes));
}

QString PageStyling::head(qsizetype first, qsizetype end) const
{
    if (!m_any)
        return {};
    // The sheets and global texts of those pages, each once, in the order of the file.
    QList<qsizetype> sheets;
    QList<qsizetype> globals;
    for (qsizetype page = first; page < end; ++page) {
        sheets += m_pages.at(page).sheets;
        globals += m_pages.at(page).globals;
    }
    for (QList<qsizetype>* indices : {&sheets, &globals}) {
        std::sort(indices->begin(), indices->end());
        indices->erase(std::unique(indices->begin(), indices->end()), indices->end());
    }
    // What a browser's own style sheet gives <html> and <body>, for the elements that stand for them.
    // On screen each part is at least as tall as the window the page stood in, its background with
    // it, so that what the page stretched to the window's height (a sidebar) stays within its part.
    QString head = styleElement(QStringLiteral(
        "body { margin: 0 } .quiltpage-part { display: flow-root; position: relative; contain: layout }"
        " @media screen { .quiltpage-part { display: flex; flex-direction: column; min-height: 100vh }"
        " .quiltpage-part > quiltpage-html { flex: 1 0 auto } }"
        " :where(quiltpage-html, quiltpage-body) { display: block } :where(quiltpage-body) { margin: 8px }"));
    for (const qsizetype global : std::as_const(globals))
        head += styleElement(m_globals.at(global));
    for (const qsizetype sheet : std::as_const(sheets))
        head += styleElement(QStringLiteral("@scope ([data-quiltpage-sheets~=\"%1\"]) { ").arg(sheetName(sheet)) +
                             m_sheets.at(sheet) + QStringLiteral(" }"));
    return head;
}

QStringList PageStyling::sheetsOf(qsizetype page) const
{
    QStringList sheets;
    for (const qsizetype global : m_pages.at(page).globals)
        sheets.append(m_globals.at(global));
    for (const qsizetype sheet : m_pages.at(page).sheets)
        sheets.append(m_sheets.at(sheet));
    return sheets;
}

QString PageStyling::partEnd(qsizetype page) const
{
    return m_pages.at(page).start.isEmpty() ? QString() : QStringLiteral("</quiltpage-body></quiltpage-html></div>");
}
