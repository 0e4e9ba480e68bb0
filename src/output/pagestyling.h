#pragma once

#include "platform/pageread.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// How the pages of a joined file keep their looks (see PageStyles). Each page's part stands in a
// <quiltpage-html> for its <html> and a <quiltpage-body> for its <body>, in a <div> that its sheets
// are scoped to; the sheets of all pages stand in the head, each
// once however many parts use it, scoped with @scope to the parts that list it (a viewer without
// @scope shows the pages unstyled, and readable); the global rules stand once each. The joined
// page's own frame adds nothing that shows: no margin around its body, and each part the containing
// block of its fixed and absolute elements, so that they stay on their page.
class PageStyling
{
public:
    // Adds the styles of the page after those of the pages added before.
    void add(const PageRead& page);

    // Whether any page came with its styles.
    bool any() const { return m_any; }
    // The style elements of the head: of all pages, or only those that the pages [first, end) use
    // (for a document of only those pages).
    QString head() const { return head(0, m_pages.size()); }
    QString head(qsizetype first, qsizetype end) const;
    // The sheets of the page at this index, unscoped: its global rules, then its own sheets (for a
    // document of that page alone, in which its part stands as partStart() and partEnd() make it).
    QStringList sheetsOf(qsizetype page) const;
    // What stands around the part of the page at this index (empty when it has no styles).
    QString partStart(qsizetype page) const { return m_pages.at(page).start; }
    QString partEnd(qsizetype page) const;

private:
    struct Page
    {
        QList<qsizetype> sheets; // its scoped sheets, by their index
        QList<qsizetype> globals;
        QString start; // empty: it has no styles
    };
    bool m_any = false;
    QStringList m_sheets;  // each scoped sheet once, in the order first used
    QStringList m_globals; // each global text once
    QHash<QString, qsizetype> m_sheetIndex;
    QHash<QString, qsizetype> m_globalIndex;
    QList<Page> m_pages;
};
