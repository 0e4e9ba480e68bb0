#pragma once

#include "platform/pageread.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>

// A browser view that loads pages for the join, one document at a time, and reads them.
// navigate() returns at once; readyState() then reports the new navigation, never the previous
// document. The document calls block until the browser answers or their deadline passes. Every
// failure (no browser, a dead browser, a call past its deadline, a document that failed to load)
// throws Failure with a description that names the cause.
class LoadingView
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

    // How a loading view treats the pages it loads. Set before the first navigation.
    struct LoadOptions
    {
        // A complete page settles before it is read: once its network has been quiet for a moment
        // (no request started or ended, at most two still in flight), or at most this long after its
        // load. Zero: a page is read once it is complete.
        std::chrono::milliseconds settleLimit{0};
        // Then the pictures that a reader would see by scrolling (loaded lazily, or swapped in by a
        // script when they come into view) are loaded, taking at most this long more. Zero: they
        // are not. The page is then left as it was but for those pictures.
        std::chrono::milliseconds revealLimit{0};
        // Whether the bytes of the pictures the page receives are kept for a read that inlines
        // them, and those of its fonts and style sheets for a read of its styles (they may then take
        // memory until the next navigation).
        bool keepPictures = false;
        bool keepStyles = false;
    };

    // What a read takes of the page.
    struct ReadOptions
    {
        // Only the page's main content: the one <main> element, or the one element with
        // role="main", that is rendered; when there is none or more than one, the one <article>
        // that is rendered; otherwise, as unmarked asks, the whole body, or the body with its
        // blocks (PageRead::blocks) for the bars of its site to be left out, or the element that
        // holds what an article reader takes for its text. PageRead::mainContent says which. With
        // Guess, what the reader leaves out of the article in the content taken goes too.
        bool mainOnly = false;
        enum class Unmarked
        {
            Body,
            Blocks,
            Guess
        };
        Unmarked unmarked = Unmarked::Body;
        // For a book: permalink signs (a link to the heading, definition or caption it stands in
        // whose text is one sign, such as "¶") are left out, and so are the controls that need a
        // script (buttons, switches, search boxes, form fields: their text stays where it is more
        // than a label, a disabled box shows as ☑ or ☐), and, without the page's styles, the
        // heights, scroll boxes and fixed or absolute places written on its elements give way, so
        // that its text flows and no part is drawn over another.
        bool forBook = false;
        // When given, every picture that the markup shows is put into it as the bytes the page
        // loaded: the source that each <img> chose (its srcset and sizes dropped, and the <source>
        // elements of its <picture>), <input type=image>, a <video>'s poster, SVG's <image>, and the
        // pictures of url() references in style attributes and style sheets. Links, scripts,
        // frames, audio and video keep their addresses. Nothing is downloaded again.
        const PictureInlining* pictures = nullptr;
        // Whether the page's names and references are read with it, for a shaping of the joined
        // file.
        bool forShaping = false;
        // Whether the page's styles are read with it (see PageStyles), for a joined file in which
        // each page keeps its look. Its own <style> and <link rel=stylesheet> elements then stay
        // out of the markup, and its main content (when only that is taken) stands in empty shells
        // of its ancestors, so that selectors that reach it through them still match. The fonts of
        // its sheets are put in as the bytes the page received, and with pictures, their pictures.
        bool pageStyles = false;
    };

    // The links of a page.
    struct PageLinks
    {
        // A part of the page that may hold its table of contents, as the links it holds.
        struct Block
        {
            qsizetype first = 0; // links[first, end)
            qsizetype end = 0;
            bool main = false; // a list of the page's content (or the content, that holds none);
                               // else its navigation, a table of contents, a list, or what holds
                               // lists side by side
            bool dense = false;  // a table of contents rather than prose that refers to other pages:
                                 // links in a block marked as contents, or two or more in a list of
                                 // which they make half the text or begin most items
            bool marked = false; // marked as navigation or contents (<nav>, a class or id "toc")
        };
        QString address;   // the document's own
        QStringList links; // where each link leads, in document order
        // For each link, whether it stands in a bar that a site repeats on its pages (a header or
        // footer outside the main content, Prev/Next and Up links, breadcrumbs, pagers); none
        // given: none does.
        QList<bool> inBar = {};
        QList<Block> blocks = {};
        QString next = {};      // where its "Next" leads (rel=next, a Next or → link of its bars, access key n)
        QString canonical = {}; // the address its <link rel=canonical> gives
    };

    // What the server answered for the current document (the last of its redirects): its status
    // and the headers a run heeds. status 0: no answer yet, none (a file), or the connection was
    // lost before one came (dropped says so: it was reset, closed or left empty).
    struct ServerAnswer
    {
        int status = 0;
        bool dropped = false;
        QString retryAfter = {};
        QString etag = {};
        QString lastModified = {};
    };
    LoadingView() = default;
    LoadingView(const LoadingView&) = delete;
    LoadingView& operator=(const LoadingView&) = delete;
    virtual ~LoadingView() = default;

    // Starts loading an address, fixed up the way a browser's address bar would.
    virtual void navigate(const QString& address) = 0;
    // 4 once the current document has completed loading (or its load has failed or was stopped),
    // another value until then. Never throws.
    virtual int readyState() = 0;
    // What the server answered for the current document; before one came, nothing. Never throws.
    virtual ServerAnswer serverAnswer() { return {}; }
    // Stops the current load; the document is then taken as it stands and readyState() reports 4.
    virtual void stop() = 0;
    virtual void setLoadOptions(const LoadOptions& options) = 0;
    // Takes the steps of the current document's settling (see the load options) that the events
    // received and the time have brought due. Never throws.
    virtual void advance() = 0;
    // Whether the current document, complete, had settled as the load options ask (see there) when
    // last advanced: it may then be read. Asks only; nothing moves on. True for a document that
    // failed to load or was stopped. Never throws.
    virtual bool isSettled() = 0;
    // The calls made for the current document (reads, links, the bytes of its pictures) wait for the
    // browser until then at most: a page too busy in script to answer by then is stopped (see
    // stop()) and asked again, as it stands. Until the next navigation; without one, each call has
    // the browser's own deadline.
    virtual void setDeadline(std::chrono::steady_clock::time_point deadline) = 0;

    // Document -> body -> InnerHTML (or the markup of the main content, when asked), with every
    // relative address in it (of links, pictures, frames, forms, style sheets) resolved to the
    // absolute address that the page itself resolves it to, so that it still leads there from
    // another file, and without its <meta http-equiv=refresh> elements, which would send a reader
    // of that file away. The open shadow trees of web components come along as declarative shadow
    // trees (<template shadowrootmode="open">), so that they show without any script. Fragment-only
    // references, the contents of <template> and <noscript>, and everything else stay exactly as
    // InnerHTML gives them, but for what inserting the markup at the end of an empty page's body
    // (insertAdjacentHTML "beforeEnd" on about:blank, which has no doctype) makes of it. Reading
    // never changes the document.
    virtual PageRead read(const ReadOptions& options) = 0;
    QString bodyInnerHtml() { return read({}).markup; }

    // Where the page's links lead: the href of every <a> and <area> element (of the document and of
    // its open shadow trees), as the page resolves it, with what tells its contents from its bars.
    virtual PageLinks links() = 0;
    // Of these addresses of the page's site, those its server says it does not have; by default, none.
    virtual QStringList missingPages(const QStringList& addresses)
    {
        Q_UNUSED(addresses);
        return {};
    }
    // Of these pages of the current document's site, those its server says have not changed since
    // they were read (a conditional request with their ETag and Last-Modified answered 304), asking
    // at most atOnce at a time. Any document of the site will do, a server's error page too. A page
    // that could not be asked has changed. By default, none is unchanged.
    struct KnownPage
    {
        QString address;
        QString etag;
        QString lastModified;
    };
    virtual QStringList unchangedPages(const QList<KnownPage>& pages, int atOnce)
    {
        Q_UNUSED(pages);
        Q_UNUSED(atOnce);
        return {};
    }
    // When the current document is a site's check of the browser or a wall against robots rather
    // than the page ("Just a moment..."), what tells so (its title, quoted); else empty. Throws
    // Failure as a read does, but for a server's error page, which may be one.
    virtual QString challenge() { return {}; }
    // The bytes at an address of the page's own site, fetched as the page would fetch them (with its
    // cookies). Throws Failure when the server answers with no file or cannot be reached.
    virtual QByteArray fetch(const QString& address) = 0;
};
