#pragma once

#include <QString>

// A web-browser view: one document at a time, loaded by navigate() and read or changed through its
// document. navigate() returns at once; readyState() then reports the new navigation, never the
// previous document. The document calls block until the browser answers or their deadline passes.
// Every failure (no browser, a dead browser, a call past its deadline, a document that failed to
// load) throws Failure with a description that names the cause.
class BrowserView
{
public:
    static constexpr int Complete = 4;

    BrowserView() = default;
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;
    virtual ~BrowserView() = default;

    // Starts loading an address, fixed up the way a browser's address bar would.
    virtual void navigate(const QString& address) = 0;
    // 4 once the current document has completed loading (or its load has failed or was stopped),
    // another value until then. Never throws.
    virtual int readyState() = 0;
    // Stops the current load; the document is then taken as it stands and readyState() reports 4.
    virtual void stop() = 0;

    // Document -> body -> InnerHTML, with every relative address in it (of links, pictures, frames,
    // forms, style sheets) resolved to the absolute address that the page itself resolves it to, so
    // that it still leads there from another file. Fragment-only references, the contents of
    // <template> and <noscript>, and everything else stay exactly as InnerHTML gives them. Reading
    // never changes the document.
    virtual QString bodyInnerHtml() = 0;
    // Document -> body -> insertAdjacentHTML("beforeEnd", markup).
    virtual void insertAtBodyEnd(const QString& markup) = 0;
    // Document -> documentElement -> outerHTML.
    virtual QString documentOuterHtml() = 0;
};
