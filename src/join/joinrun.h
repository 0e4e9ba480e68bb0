#pragma once

#include "join/bookcache.h"
#include "join/composedpage.h"
#include "join/joinreport.h"
#include "join/loadingpool.h"
#include "join/outputwriter.h"
#include "join/shaping.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class EventQueue;
class ListItems;
class ProgressDisplay;
class StepGuard;

// What a join run needs of whoever starts it, besides the file it writes: the list (read afresh at
// each step, so it may change while the run waits for a page), the views that load its pages, the
// event queue its waits serve, and where it shows its progress and reports what became of it.
struct JoinServices
{
    ListItems& list;
    LoadingViewFactory loadingView;
    EventQueue& events;
    ProgressDisplay& progress;
    JoinReport& report;
    // The folder where the runs keep what each page gave, a book's cache for each file they write
    // (see BookCache), and find what an earlier run of the book kept; empty: nothing is kept.
    QString booksFolder = {};
};

struct JoinOptions
{
    // A page that has not completed by then (counted from its request, for its whole step) is
    // stopped, its scripts with it, and taken as it stands.
    std::chrono::milliseconds pageTimeout{30000};
    // How long at most a complete page may take to settle before it is read (see
    // LoadingView::LoadOptions), and how long more to load the pictures a reader would scroll to.
    // A settle limit of zero reads each page once it is complete.
    std::chrono::milliseconds settleLimit{5000};
    std::chrono::milliseconds revealLimit{3000};
    // The longest a wait sleeps between two looks at the views. A view's news wakes a wait at once;
    // this bounds how late a view that sends none (a page gone quiet) is looked at again.
    std::chrono::milliseconds pollInterval{50};
    // How many pages load at once: the item of the step and those after it. 1 loads one at a time.
    int loadingViews = 5;
    // How many of them at most from one host, the pause after each request to a host, and whether
    // the pause its robots.txt asks for (its crawl delay) is heeded too (see LoadingPool).
    int perHost = 2;
    std::chrono::milliseconds hostWait{0};
    bool robots = false;
    // Whether the pictures of each page are put into the joined page as the bytes it loaded, and
    // how large one may be.
    bool selfContained = false;
    qint64 pictureLimit = 16 * 1024 * 1024;
    // Whether each page gives only its main content, and whether it keeps its look in the joined
    // file (see LoadingView::ReadOptions and PageStyling).
    bool mainOnly = false;
    // Whether every page that lost words as its site's menus says how many, not only one that lost
    // more than a third of its text.
    bool verbose = false;
    bool pageStyles = false;
    // How the joined page is shaped once the last page is in.
    Shaping shaping = {};
    // Whether the joined page takes the first joined page's title (it does with a contents list, and
    // where its file asks for one).
    bool titled = false;
    // What the run takes from the book's cache rather than loading it: nothing, the pages read
    // before the last run stopped, or the pages whose servers say they have not changed since.
    enum class Reuse
    {
        Nothing,
        Stopped,
        Unchanged
    };
    Reuse reuse = Reuse::Nothing;
    // What the run's starter keeps with the book's cache, to run it again.
    QJsonObject startedWith = {};

    // How a view loads the pages it is to read: settled as these options ask, keeping the bytes of
    // their pictures when asked, and of their fonts and style sheets for their styles.
    LoadingView::LoadOptions loadOptions(bool keepPictures = false) const
    {
        return {.settleLimit = settleLimit,
                .revealLimit = revealLimit,
                .keepPictures = keepPictures,
                .keepStyles = pageStyles};
    }
};

// The join, from Start Joining's step 109 on (the list holds items, and a file was chosen): opens the
// file, loads every listed page in list order, appends the markup inside each page's body to the
// composed page, hands each part to the file's writer as soon as it is final, has the file written
// and says how it went. The composed page is the run's own: a browser that dies during the run
// takes none of it along, and it is let go of once the run ends, so that it holds no memory until
// the next one. Every step is numbered and guarded: a failing step is reported and the run goes
// on. While a step waits for its page, the pages of the next items load ahead in views of their
// own; each is read at its own step. The progress display names the step under way.
class JoinRun
{
public:
    explicit JoinRun(JoinServices services);

    // Runs the whole join into the file at the path, written by the writer, blocking, serving the
    // event queue while it waits. A call made while a run is under way (from a handler nested in its
    // waits) returns at once.
    void run(StepGuard& guard, const QString& path, OutputWriter& writer, const JoinOptions& options);

    bool isRunning() const { return m_running; }
    // Ends the run at the step under way, as it waits for its page: that page is not joined, and
    // those joined so far are saved if the person says so. Does nothing once the file is written.
    void stop();
    // The address of the item whose page is being joined, empty between items' steps: what a
    // failure reported meanwhile is about.
    const QString& pageInStep() const { return m_pageInStep; }

    // The progress value for item i of count items: i / count * 100, unrounded.
    // Throws Failure when count is 0.
    static double progressValue(int i, int count);

private:
    void setStoppable(bool stoppable);
    // Whether the pages joined before a stop are to be saved.
    bool keepStopped(StepGuard& guard);
    using Clock = std::chrono::steady_clock;
    // Line 138: reads the item's page and appends it. A page lost with the browser that held it is
    // a failure, or, when told, appends nothing and returns true.
    enum class Lost
    {
        Fails,
        Tells
    };
    bool append(StepGuard& guard, LoadingView& view, const QString& address, Lost lost);
    // What that item's page gives at line 138, read with those options (its pictures as the run
    // asks); a page that led to another site's sign-in form fails.
    BookCache::Page read(LoadingView& view, const QString& address, LoadingView::ReadOptions options);
    // How the page at the address is read, but for its pictures; and those options in words,
    // pictures included, by which the book's cache keeps the page.
    LoadingView::ReadOptions readOptionsFor(const QString& address);
    QString readKey(const LoadingView::ReadOptions& options) const;
    // Appends a page read (its own or as kept) to the composed page, titling it by the first.
    void addToPage(PageRead page);
    // Tells what became of the page's content where that is not what was asked.
    void tellAbout(const QString& address, const PageRead& page, LoadingView::ReadOptions::Unmarked unmarked);
    // Appends the page as the book's cache kept it, with what was told of it then; false when it
    // holds none that can be read.
    bool appendKept(StepGuard& guard, const QString& address);
    // Keeps the run in the book's cache and finds the pages it may take from there.
    void prepareCache(StepGuard& guard, const QString& path);
    // Asks the servers of the pages kept which of them changed since.
    void askWhatChanged(StepGuard& guard, const QStringList& addresses);
    // Waits for a site's check of the browser to pass (it may go on by itself, or when loaded
    // again); then offers the person to pass it.
    enum class Challenge
    {
        Passed,
        NotPassed,
        Stopped
    };
    Challenge waitForChallenge(StepGuard& guard, LoadingPool& pool, LoadingPool::Load& load, const QString& sign,
                               const QString& pageOf, const std::function<void()>& meanwhile);
    // Line 145: the bars of the pages' sites left out, links among the joined pages, and the
    // contents list, when asked for.
    void shape(StepGuard& guard);
    // Whether a part is final once its page is joined: unless the whole run shapes the pages at its
    // end.
    bool finalOnceJoined() const { return !shaping().any() && !m_options.mainOnly; }
    // Hands the writer the parts it does not have yet.
    void addFinalParts();
    // Whether the list holds a page of the same site as this address, other than it.
    bool listHoldsOtherPagesOfSite(const QString& address);
    void note(const QString& page, const QString& note);
    // Lines 126 to 144: every listed item in turn.
    void joinEveryItem(StepGuard& guard);
    // Loads, waits for and appends the item at position i of count, whose address was read at its
    // step; a page lost with the browser that held it is loaded once more. False when the run was
    // stopped before the page was joined.
    bool joinItem(StepGuard& guard, LoadingPool& pool, int i, int count, const QString& address);
    // Waits until the pool starts the load (its host may be held); false when the run was stopped
    // first.
    bool waitToStart(StepGuard& guard, LoadingPool& pool, LoadingPool::Load& load,
                     const std::function<void()>& meanwhile);
    // Tells the pool the pause the robots.txt of the page's site asks for, once for each host.
    void heedRobots(LoadingPool& pool, LoadingView& view, const QString& address);
    // Waits until the view completes (and, when asked, has settled); at the deadline it stops the
    // view and takes its page as it stands. Between two looks, the pool loads the items after i.
    // Whether the page was stopped before it had completed.
    enum class Until
    {
        Complete,
        Settled
    };
    bool waitFor(Until until, StepGuard& guard, LoadingView& view, Clock::time_point deadline, int testLine,
                 int yieldLine, const std::function<void()>& meanwhile = {});
    // True when the file was written.
    bool save(StepGuard& guard, const QString& path);

    JoinServices m_services;
    JoinOptions m_options;
    bool m_running = false;
    // How the joined page is shaped: some files have the links among their pages lead within them.
    Shaping shaping() const;
    // Whether the pages are read with the bytes of their pictures: self-contained, or for a file
    // that holds them.
    bool holdsPictures() const;
    OutputWriter* m_writer = nullptr; // during a run
    OutputWriter::Needs m_needs;
    qsizetype m_added = 0; // the parts the writer has
    QString m_pageInStep;
    JoinSummary m_summary;
    bool m_stoppable = false;
    ComposedPage m_page;
    // The list as last seen, and the pages (without fragments) of each site in it.
    QStringList m_listSeen;
    QHash<QString, QSet<QString>> m_pagesOfSite;
    // The pages taken from the book's cache rather than loaded, and whether the run keeps its pages
    // there.
    QSet<QString> m_reusable;
    std::optional<BookCache> m_cache; // during a run, when kept
    BookCache::Run m_run;             // as kept there
    bool m_keeping = false;
};
