#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// A web-browser view: one document at a time, loaded by navigate() and read or changed through its
// document. navigate() returns at once; readyState() then reports the new navigation, never the
// previous document. The document calls block until the browser answers or their deadline passes.
// Every failure (no browser, a dead browser, a call past its deadline, a document that failed to
// load) throws Failure with a description that names the cause.
class BrowserView
{
public:
    static constexpr int Complete = 4;

    // How the pictures of a page are put into its markup: as data: addresses of the bytes that
    // the page loaded, with their media type, none larger than maxBytes. A picture that cannot be
    // put in keeps its address, and kept() is told which and why.
    struct PictureInlining
    {
        qint64 maxBytes = 16 * 1024 * 1024;
        std::function<void(const QString& picture, const QString& why)> kept;
    };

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
    // The same, with every picture that the body shows inlined: the source that each <img> chose
    // (its srcset and sizes dropped, and the <source> elements of its <picture>), <input
    // type=image>, a <video>'s poster, SVG's <image>, and the pictures of url() references in style
    // attributes and style sheets. Links, scripts, frames, audio and video keep their addresses.
    // The bytes are those the page loaded; nothing is downloaded again.
    virtual QString bodyInnerHtmlWithPictures(const PictureInlining& inlining) = 0;
    // Document -> body -> insertAdjacentHTML("beforeEnd", markup).
    virtual void insertAtBodyEnd(const QString& markup) = 0;
    // Document -> documentElement -> outerHTML.
    virtual QString documentOuterHtml() = 0;
};
