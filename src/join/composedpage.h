#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The joined page, held by the program rather than by a browser, so that nothing that befalls the
// browser loses what has been joined: the markup of each joined page's body, in the order joined,
// in the body of an empty page (about:blank's <html><head></head><body></body></html>).
class ComposedPage
{
public:
    // Starts afresh, empty.
    void clear() { m_parts.clear(); }
    // Appends one page's body markup at the end of the body.
    void append(QString markup) { m_parts.append(std::move(markup)); }
    // Each appended markup, in order.
    const QStringList& parts() const { return m_parts; }

private:
    QStringList m_parts;
};
