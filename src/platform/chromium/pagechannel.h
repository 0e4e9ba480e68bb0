#pragma once

// What the waiting parts of a loading page (its navigation, its settling) need of it: a channel
// that sends commands and runs our scripts without waiting (see PageChannel below), the scripts it
// runs, and the clock they read.

#include "platform/chromium/devtoolsconnection.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <functional>

// The scripts that run in a page, each a function in a file of its own under scripts/.
enum class PageScript
{
    BodyMarkup,     // the markup of the body, and what the join reads with it
    Links,          // where the page's links lead
    ReadyState,     // document.readyState
    RevealMeasures, // whether the page has pictures to show below the fold, and its sizes
    RevealFrames,   // resolves once the page has drawn itself at a new size
    ScrollTo,       // puts the page back where it was scrolled to
    PrintReady,     // resolves once the pictures and fonts of a document to print are ready
    PrintLayout,    // lays a document to print out so that the browser can print it
    PageStyles,     // the style sheets that apply to the page, made to apply to its part of a joined file
    PrintLinks,     // makes every name of a document to print a destination, and stands in for those it lacks
    MissingPages,   // which addresses of the page's site its server does not have
    FetchBytes,     // the bytes at an address of the page's site
    UnchangedPages, // which pages of the page's site its server says have not changed
    Challenge,      // whether the page is a site's check of the browser
};

// The source of a script: a function declaration.
const QString& pageScriptSource(PageScript script);

// The time now, on the steady clock: injected, so that the waiting logic can be tested without
// time passing.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// What the parts of a loading page (its navigation, its settling) send to it: commands on its
// session, and our scripts run in the script world of its current document. Answers come later,
// through the handlers; an answer that cannot come (no page, a document gone, a browser gone) comes
// as a failed one. Never blocks, never throws.
class PageChannel
{
public:
    // ok is false when the script threw or could not run.
    using ScriptAnswer = std::function<void(bool ok, const QJsonValue& value)>;

    PageChannel() = default;
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;
    virtual ~PageChannel() = default;

    virtual void post(const QString& method, const QJsonObject& params, ReplyHandler handler = {}) = 0;
    virtual void runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise, ScriptAnswer handler) = 0;
};
