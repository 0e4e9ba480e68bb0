#include "join/pagestyling.h"

#include <QSet>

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

PageStyling::PageStyling(const QList<PageRead>& pages) : m_pages(pages)
{
    QHash<QString, qsizetype> sheetIndex;
    for (const PageRead& page : pages) {
        QList<qsizetype> sheets;
        QList<qsizetype> globals;
        if (page.styles) {
            m_any = true;
            for (const PageStyles::Sheet& sheet : page.styles->sheets) {
                if (!sheet.global.isEmpty()) {
                    qsizetype global = m_globals.indexOf(sheet.global);
                    if (global < 0) {
                        global = m_globals.size();
                        m_globals.append(sheet.global);
                    }
                    if (!globals.contains(global))
                        globals.append(global);
                }
                if (sheet.scoped.isEmpty())
                    continue;
                auto known = sheetIndex.constFind(sheet.scoped);
                if (known == sheetIndex.constEnd()) {
                    known = sheetIndex.insert(sheet.scoped, m_sheets.size());
                    m_sheets.append(sheet.scoped);
                }
                if (!sheets.contains(*known))
                    sheets.append(*known);
            }
        }
        m_sheetsOfPage.append(sheets);
        m_globalsOfPage.append(globals);
    }
}

QString PageStyling::head(qsizetype first, qsizetype end) const
{
    if (!m_any)
        return {};
    QSet<qsizetype> sheets;
    QSet<qsizetype> globals;
    for (qsizetype page = first; page < end; ++page) {
        for (const qsizetype sheet : m_sheetsOfPage.at(page))
            sheets.insert(sheet);
        for (const qsizetype global : m_globalsOfPage.at(page))
            globals.insert(global);
    }
    // What a browser's own style sheet gives <html> and <body>, for the elements that stand for them.
    // On screen each part is at least as tall as the window the page stood in, its background with
    // it, so that what the page stretched to the window's height (a sidebar) stays within its part.
    QString head = styleElement(QStringLiteral(
        "body { margin: 0 } .quiltpage-part { display: flow-root; position: relative; contain: layout }"
        " @media screen { .quiltpage-part { display: flex; flex-direction: column; min-height: 100vh }"
        " .quiltpage-part > quiltpage-html { flex: 1 0 auto } }"
        " :where(quiltpage-html, quiltpage-body) { display: block } :where(quiltpage-body) { margin: 8px }"));
    for (qsizetype i = 0; i < m_globals.size(); ++i) {
        if (globals.contains(i))
            head += styleElement(m_globals.at(i));
    }
    for (qsizetype i = 0; i < m_sheets.size(); ++i)
        if (sheets.contains(i))
            head += styleElement(QStringLiteral("@scope ([data-quiltpage-sheets~=\"%1\"]) { ").arg(sheetName(i)) +
                                 m_sheets.at(i) + QStringLiteral(" }"));
    return head;
}

QStringList PageStyling::sheetsOf(qsizetype page) const
{
    QStringList sheets;
    for (const qsizetype global : m_globalsOfPage.at(page))
        sheets.append(m_globals.at(global));
    for (const qsizetype sheet : m_sheetsOfPage.at(page))
        sheets.append(m_sheets.at(sheet));
    return sheets;
}

QString PageStyling::partStart(qsizetype page) const
{
    const std::optional<PageStyles>& styles = m_pages.at(page).styles;
    if (!styles)
        return {};
    // The page's own style stands after the frame's.
    QString style = styles->frame;
    PageStyles::Attributes others;
    for (const auto& [name, value] : styles->rootAttributes) {
        if (name == u"style")
            style += u' ' + value;
        else
            others.append({name, value});
    }
    QStringList names;
    for (const qsizetype sheet : m_sheetsOfPage.at(page))
        names.append(sheetName(sheet));
    return QStringLiteral("<div class=\"quiltpage-part\" data-quiltpage-sheets=\"%1\"><quiltpage-html "
                          "data-quiltpage-root style=\"%2\"%3><quiltpage-body%4>")
        .arg(names.join(u' '), style.toHtmlEscaped(), attributes(others),
             attributes(styles->bodyAttributes));
}

QString PageStyling::partEnd(qsizetype page) const
{
    return m_pages.at(page).styles ? QStringLiteral("</quiltpage-body></quiltpage-html></div>") : QString();
}
