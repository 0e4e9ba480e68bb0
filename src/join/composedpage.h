#pragma once

#include "join/shaping.h"
#include "platform/pageread.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The joined page, held by the program rather than by a browser, so that nothing that befalls the
// browser loses what has been joined: each joined page (its body's markup, its addresses and its
// title), in the order joined, in the body of an empty page (about:blank's
// <html><head></head><body></body></html>), with a title when one is given.
class ComposedPage
{
public:
    // Starts afresh, empty.
    void clear()
    {
        m_pages.clear();
        m_parts.clear();
        m_contents.clear();
        m_title.clear();
    }
    // Appends one page at the end of the body.
    void append(PageRead page)
    {
        m_parts.append(page.markup);
        m_pages.append(std::move(page));
    }
    const QList<PageRead>& pages() const { return m_pages; }
    // The pages as an edit made them before shaping (each part becomes its page's markup again).
    template <typename Edit> void editPages(Edit edit)
    {
        edit(m_pages);
        m_parts.clear();
        for (const PageRead& page : std::as_const(m_pages))
            m_parts.append(page.markup);
    }
    // The body's markup, part by part: each page's, in order, or what shaping made of them; and
    // the contents list that shaping put before them, if any.
    const QStringList& parts() const { return m_parts; }
    const QString& contents() const { return m_contents; }
    void shape(ShapedPage shaped)
    {
        m_contents = std::move(shaped.contents);
        m_parts = std::move(shaped.parts);
    }
    // The page's title; empty: it has none.
    const QString& title() const { return m_title; }
    void setTitle(QString title) { m_title = std::move(title); }

private:
    QList<PageRead> m_pages;
    QStringList m_parts;
    QString m_contents;
    QString m_title;
};
