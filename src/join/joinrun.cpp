/*
 * Drives one join run: it opens the output file, goes through the list item by item, loads each
 * page in a pool of loading views, reads it into a composed page, hands finished parts to the
 * writer, then shapes and saves. run sets up the state of the run (writer, summary, cache,
 * composed page), and a scope guard releases it on every way out. joinItem waits for a page to
 * start, load and settle, deals with a site's check of the browser and with retries the server
 * asked for, and then appends a fresh read through append or a cached one through appendKept. Each
 * step goes through the StepGuard, which records what a step throws; the run goes on unless the
 * caller acts on a step's result. stop only sets a flag that the waiting loops read at their next
 * turn.
 */
#include "join/joinrun.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "join/serverwaits.h"
#include "join/sitebars.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/loadingview.h"
#include "platform/progressdisplay.h"

#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <utility>

namespace Step = Steps::Join;

JoinRun::JoinRun(JoinServices services) : m_services(std::move(services)) {}

// For i 3 of 8 this gives 37.5. A count of 0 throws, so the guard fails the progress step instead
// of the run dividing by zero.
double JoinRun::progressValue(int i, int count)
{
    if (count == 0)
        throw Failure(Failure::DivisionByZero, QStringLiteral("Division by zero"));
    return static_cast<double>(i) / static_cast<double>(count) * 100.0;
}

void JoinRun::run(StepGuard& guard, const QString& path, OutputWriter& writer, const JoinOptions& options)
{
    // A nested run would start the composed page afresh under this one and lose its pages.
    if (m_running)
        return;
    // The writer, page, cache and reusable set are let go of by the scope guard below.
    m_options = options;
    m_running = true;
    m_writer = &writer;
    // The writer's needs also decide how pages are read: whether a title, pictures, book form or
    // links between pages are kept.
    m_needs = writer.needs();
    m_added = 0;
    m_summary = {};
    // The joined pages may take much memory: they are let go of once saved. A file not written
    // whole is left as it was.
    const auto done = qScopeGuard([this] {
        setStoppable(false);
        m_writer->discard();
        m_writer = nullptr;
        m_page = ComposedPage();
        m_reusable.clear();
        m_cache.reset();
        m_running = false;
    });
    JoinServices& s = m_services;

    // Found out now, not once every page has loaded.
    if (!guard.run(Step::OpenOutputFile, [&] { writer.open(path); }))
        return;
    guard.run(Step::ShowBusy, [&] { s.report.busy(true); });
    guard.run(Step::StartComposedPage, [&] { m_page.clear(); });
    prepareCache(guard, path);
    m_summary.updating = m_options.reuse == JoinOptions::Reuse::Unchanged;
    m_summary.resuming = m_options.reuse == JoinOptions::Reuse::Stopped;
    // Stopping applies only while the items are joined; a stop during the open, the shaping or the
    // save changes nothing.
    setStoppable(true);
    joinEveryItem(guard);
    setStoppable(false);
    // Pages the composed page holds, which can be fewer than the items: failed, challenged or
    // unread ones add none.
    m_summary.joined = static_cast<int>(m_page.pages().size());
    // Without a page there is nothing to save: a file of that name is left as it was.
    const bool saving = m_summary.joined > 0 && keepStopped(guard);
    if (saving) {
        guard.run(Step::ShapePages, [&] { s.progress.setText(m_needs.finishing); });
        shape(guard);
        m_summary.saved = save(guard, path);
    }
    // Only a saved run that was not stopped is marked finished in the cache; any other run stays
    // open to being resumed.
    if (m_keeping && m_summary.saved && !m_summary.stopped) {
        try {
            m_run.finished = true;
            m_cache->setRun(m_run);
        } catch (const Failure&) {
            // A run that cannot be told finished is offered to be resumed: no harm.
        }
    }
    // Trims whenever a cache was made, whether or not this run saved anything.
    if (m_cache)
        BookCache::trim(m_cache->root(), BookCache::defaultLimit, m_cache->folder());
    // These last steps run even when earlier steps failed.
    guard.run(Step::ShowDefault, [&] { s.report.busy(false); });
    guard.run(Step::ResetProgress, [&] {
        s.progress.setValue(0);
        s.progress.setText(QString());
    });
    guard.run(Step::SayDone, [&] { s.report.ended(m_summary); });
}

// Outside the stoppable span the call is ignored.
void JoinRun::stop()
{
    if (m_stoppable)
        m_summary.stopped = true;
}

// The report hears only of changes, so the repeated false from the scope guard tells it nothing.
void JoinRun::setStoppable(bool stoppable)
{
    if (m_stoppable == stoppable)
        return;
    m_stoppable = stoppable;
    m_services.report.stoppable(stoppable);
}

// A failed question leaves keep false: the pages are not saved, and declined is set.
bool JoinRun::keepStopped(StepGuard& guard)
{
    if (!m_summary.stopped)
        return true;
    bool keep = false;
    guard.run(Step::AskToSaveStopped, [&] { keep = m_services.report.keepStopped(m_summary.joined); });
    m_summary.declined = !keep;
    return keep;
}

void JoinRun::joinEveryItem(StepGuard& guard)
{
    JoinServices& s = m_services;
    // The views load pages for these steps only, and close before the page is saved.
    LoadingPool pool(s.loadingView, [&events = s.events] { return events.now(); },
                     {.loading = m_options.loadingViews,
                      .perHost = m_options.perHost,
                      .wait = m_options.hostWait,
                      .hostPauses = m_options.robots,
                      .retryLimit = m_options.pageTimeout},
                     m_options.loadOptions(holdsPictures()));
    // Addresses the cache can supply are given to the pool as ones to skip.
    pool.setSkipped([this](const QString& address) { return m_reusable.contains(address); });
    QString address;
    // Items count from 1. The loop ends when stopped, when the count fails or is passed, when
    // joinItem returns false, or when advancing fails.
    for (int i = 1; !m_summary.stopped;) {
        // Items may be removed or added while pages load: the run goes to the end of the list as it
        // is at each step. A failed count ends the loop.
        int count = 0;
        if (!guard.run(Step::CountItems, [&] { count = s.list.count(); }) || i > count)
            break;
        guard.run(Step::SetProgress, [&] { s.progress.setValue(progressValue(i, count)); });
        // An item that cannot be read is a step that failed.
        if (guard.run(Step::ReadItem, [&] { address = s.list.text(i); }) && !joinItem(guard, pool, i, count, address))
            break;
        // Counts every item gone through, failed ones included, so failed() is items minus joined.
        ++m_summary.items;
        const bool advanced = guard.run(Step::NextItem, [&] {
            // At the largest int the step fails and the loop ends, rather than i wrapping.
            if (i == std::numeric_limits<int>::max())
                throw Failure(Failure::Overflow, QStringLiteral("Overflow"));
            ++i;
        });
        if (!advanced)
            break;
    }
}

// Returns false only when the run was stopped; a page that failed or was left out still returns
// true, so the next item follows.
bool JoinRun::joinItem(StepGuard& guard, LoadingPool& pool, int i, int count, const QString& address)
{
    JoinServices& s = m_services;
    // Names the page if the person is asked about a site's check of the browser.
    m_pageInStep = address;
    const auto stepEnded = qScopeGuard([this] { m_pageInStep.clear(); });
    // A cached page missing under the current read key falls through to a normal load.
    if (m_reusable.contains(address) && appendKept(guard, address))
        return true;
    LoadingPool::Load& load = pool.loadFor(i, address);
    const QString inStep = QStringLiteral("Page %1 of %2: %3").arg(i).arg(count).arg(address);
    guard.run(Step::RequestPage, [&] { s.progress.setText(inStep); });
    // Meanwhile the next pages load, and the writer gets on with the parts it has.
    const auto loadAhead = [&] {
        pool.loadAhead(s.list, i);
        m_writer->meanwhile();
    };
    LoadingView& view = *load.view;
    // A page lost with the browser (or renderer) that held it is loaded once more, in a new one; one
    // whose server asked to wait is loaded again after the wait.
    for (bool lostOnce = false;;) {
        if (!waitToStart(guard, pool, load, loadAhead))
            return false;
        // The page's time limit counts from its request, made at this step or ahead of it, and covers
        // its whole step, both waits included.
        const Clock::time_point deadline = load.startedAt + m_options.pageTimeout;
        view.setDeadline(deadline);
        // True when the deadline passed before the page was complete.
        const bool unfinished =
            waitFor(Until::Settled, guard, view, deadline, Step::TestPageLoaded, Step::WaitForPage, loadAhead);
        // Stopped, the page is left as it stands, with the pool's other loads.
        if (m_summary.stopped)
            return false;
        QString sign;
        try {
            // A failure here reads as no sign, and the page goes on to be read.
            sign = view.challenge();
        } catch (const Failure&) {
            // Not a document to look at: its read says why.
        }
        if (!sign.isEmpty()) {
            const Challenge passed = waitForChallenge(
                guard, pool, load, sign, QStringLiteral("Page %1 of %2").arg(i).arg(count), loadAhead);
            if (passed == Challenge::Stopped)
                return false;
            // Counted, then thrown inside an AppendPage step so that the guard records it with its
            // reason; the break still lets the page finish loading below.
            if (passed == Challenge::NotPassed) {
                ++m_summary.challenged;
                guard.run(Step::AppendPage, [&] {
                    throw Failure(Failure::PageChallenged,
                                  QStringLiteral("%1 showed the site's check of the browser (%2), which did not pass: "
                                                 "left out")
                                      .arg(address, sign));
                });
                break;
            }
            // Puts back the page's own line after the wording about the check.
            guard.run(Step::RequestPage, [&] { s.progress.setText(inStep); });
        }
        // A page whose server asked to wait, or whose connection dropped, is asked again after the
        // wait, a few times; only then does it fail.
        if (const auto delay = pool.retryIfAsked(load)) {
            const bool dropped = view.serverAnswer().dropped;
            guard.run(Step::RequestPage, [&] {
                // Shown in whole seconds, rounded up and at least 1: 1500 ms shows 2 s, 200 ms and
                // 0 ms show 1 s.
                s.progress.setText(QStringLiteral("Page %1 of %2: waiting %3 s, %4")
                                       .arg(i)
                                       .arg(count)
                                       .arg(std::max<qint64>(1, (delay->count() + 999) / 1000))
                                       .arg(dropped ? QStringLiteral("the connection was dropped")
                                                    : QStringLiteral("the server asked to slow down")));
            });
            continue;
        }
        // Puts back the page's own line in place of the waiting one.
        if (load.waited)
            guard.run(Step::RequestPage, [&] { s.progress.setText(inStep); });
        const qsizetype joinedBefore = m_page.pages().size();
        // The first loss only tells; the page is then loaded again by pool.again. A second loss
        // fails the step.
        const bool wasLost = append(guard, view, address, lostOnce ? Lost::Fails : Lost::Tells);
        // A reader should know that this part may lack what the page had yet to show.
        if (unfinished && m_page.pages().size() > joinedBefore) {
            ++m_summary.unfinished;
            // A limit of 30000 ms reads "30 s".
            note(address, QStringLiteral("taken as it stood after %1 s; it had not finished loading")
                              .arg(QString::number(double(m_options.pageTimeout.count()) / 1000.0)));
        }
        // Done after each read, even a lost one; heedRobots asks each host only once.
        if (m_options.robots)
            heedRobots(pool, view, address);
        if (!wasLost)
            break;
        lostOnce = true;
        pool.again(load);
    }
    // Waits for the document to complete, under the same deadline; once that has passed the view
    // is stopped at once.
    waitFor(Until::Complete, guard, view, load.startedAt + m_options.pageTimeout, Step::TestPageStillLoaded,
            Step::WaitForPageAgain, loadAhead);
    // A page counts once however many times it waited.
    if (load.waited)
        ++m_summary.waited;
    pool.finish(load);
    return true;
}

// True once the pool has started the load, false when a stop came first.
bool JoinRun::waitToStart(StepGuard& guard, LoadingPool& pool, LoadingPool::Load& load,
                          const std::function<void()>& meanwhile)
{
    for (;;) {
        // A navigation that failed has started all the same: its read says why.
        guard.run(Step::RequestPage, [&] { pool.startWhenDue(load); });
        if (load.started || m_summary.stopped)
            return load.started;
        meanwhile();
        // A host held until a time is looked at again then; one whose pages all load, when one of
        // them sends news (or at the next poll).
        const auto untilDue =
            std::chrono::duration_cast<std::chrono::milliseconds>(pool.dueAt(load.address) - m_services.events.now());
        guard.run(Step::WaitForPage, [&] {
            // A host due in 300 ms with a 500 ms poll waits 300 ms; a due time already passed
            // waits a whole poll.
            m_services.events.waitForEvents(untilDue.count() > 0 ? std::min(untilDue, m_options.pollInterval)
                                                                 : m_options.pollInterval);
        });
    }
}

void JoinRun::heedRobots(LoadingPool& pool, LoadingView& view, const QString& address)
{
    // A host whose pause is known keeps it, a pause of 0 included.
    if (pool.knowsHostPause(address))
        return;
    std::chrono::milliseconds pause{0};
    const QUrl page = QUrl::fromUserInput(address);
    if (page.scheme().startsWith(QLatin1String("http"))) {
        try {
            pause = crawlDelay(view.fetch(page.resolved(QUrl(QStringLiteral("/robots.txt"))).toString()));
        } catch (const Failure&) {
            // A site without a robots.txt asks for no pause.
        }
    }
    // Recorded even when 0, so a host without a robots.txt is not asked again.
    pool.setHostPause(address, pause);
}

// Returns true only when the page was lost and lost is Tells; then nothing is appended and the
// guard records no failure.
bool JoinRun::append(StepGuard& guard, LoadingView& view, const QString& address, Lost lost)
{
    bool wasLost = false;
    guard.run(Step::AppendPage, [&] {
        const LoadingView::ReadOptions options = readOptionsFor(address);
        BookCache::Page page;
        try {
            page = read(view, address, options);
        } catch (const Failure& failure) {
            wasLost = lost == Lost::Tells && failure.number() == Failure::PageLost;
            if (!wasLost)
                throw;
            return;
        }
        // A cache that cannot keep a page stops keeping for the rest of the run; the page itself
        // is still appended.
        if (m_keeping) {
            try {
                m_cache->keep(address, readKey(options), page);
            } catch (const Failure& failure) {
                m_keeping = false;
                note(address, QStringLiteral("the pages from here on are not kept for a later run: %1")
                                  .arg(failure.description()));
            }
        }
        addToPage(std::move(page.read));
    });
    return wasLost;
}

// False when the cache has no page under the same read key, so the caller loads it afresh.
bool JoinRun::appendKept(StepGuard& guard, const QString& address)
{
    bool appended = false;
    guard.run(Step::AppendPage, [&] {
        const LoadingView::ReadOptions options = readOptionsFor(address);
        std::optional<BookCache::Page> kept = m_cache->page(address, readKey(options));
        if (!kept)
            return;
        for (const auto& [picture, why] : std::as_const(kept->keptPictures))
            m_services.report.pictureKept(address, picture, why);
        tellAbout(address, kept->read, options.unmarked);
        addToPage(std::move(kept->read));
        appended = true;
    });
    if (appended)
        ++m_summary.fromCache;
    return appended;
}

void JoinRun::addToPage(PageRead page)
{
    // The title comes from the first page only, and only when something asks for one.
    if (m_page.pages().isEmpty() && (m_options.titled || m_options.shaping.contents || m_needs.title))
        m_page.setTitle(page.title);
    m_page.append(std::move(page));
    // Parts are handed to the writer as the page goes, when finalOnceJoined says so.
    if (finalOnceJoined())
        addFinalParts();
}

LoadingView::ReadOptions JoinRun::readOptionsFor(const QString& address)
{
    using Unmarked = LoadingView::ReadOptions::Unmarked;
    // A page that marks no main content loses the bars its site repeats on the other pages joined;
    // one without such pages keeps what an article reader takes for its text.
    const Unmarked unmarked = !m_options.mainOnly                  ? Unmarked::Body
                              : listHoldsOtherPagesOfSite(address) ? Unmarked::Blocks
                                                                   : Unmarked::Guess;
    return {.mainOnly = m_options.mainOnly,
            .unmarked = unmarked,
            .forBook = m_needs.book || m_options.mainOnly || shaping().any(),
            .pictures = nullptr,
            .forShaping = shaping().any(),
            .pageStyles = m_options.pageStyles};
}

QString JoinRun::readKey(const LoadingView::ReadOptions& options) const
{
    // Every option that changes a read is in the key, so a page cached under other options is
    // never reused. Pictures add their limit only when they are held, -1 otherwise.
    return QStringLiteral("main %1, unmarked %2, book %3, pictures %4, shaping %5, styles %6")
        .arg(options.mainOnly)
        .arg(int(options.unmarked))
        .arg(options.forBook)
        .arg(holdsPictures() ? m_options.pictureLimit : -1)
        .arg(options.forShaping)
        .arg(options.pageStyles);
}

BookCache::Page JoinRun::read(LoadingView& view, const QString& address, LoadingView::ReadOptions options)
{
    BookCache::Page given;
    // Each picture kept as an address or left out is stored with the cached page and told to the
    // report.
    const LoadingView::PictureInlining pictures{m_options.pictureLimit,
                                                [&](const QString& picture, const QString& why) {
                                                    given.keptPictures.append({picture, why});
                                                    m_services.report.pictureKept(address, picture, why);
                                                }};
    options.pictures = holdsPictures() ? &pictures : nullptr;
    given.read = view.read(options);
    const PageRead& page = given.read;
    // Joined, another site's sign-in form would stand in for the page the person asked for.
    const QUrl landed(page.addresses.value(page.addresses.size() - 1));
    // A sign-in form on the page's own host is kept; only one on another host fails.
    if (page.asksForPassword && landed.host().compare(QUrl::fromUserInput(address).host(), Qt::CaseInsensitive) != 0)
        throw Failure(Failure::PageLoadFailed,
                      QStringLiteral("%1 led to a sign-in page at %2").arg(address, landed.toString()));
    tellAbout(address, page, options.unmarked);
    const LoadingView::ServerAnswer answer = view.serverAnswer();
    // Stored so that a later Unchanged run can ask the server whether the page changed.
    given.etag = answer.etag;
    given.lastModified = answer.lastModified;
    return given;
}

void JoinRun::tellAbout(const QString& address, const PageRead& page, LoadingView::ReadOptions::Unmarked unmarked)
{
    if (page.mainContent == PageRead::Guessed)
        note(address, QStringLiteral("it marks no main content: took the part that reads as its text"));
    // Told when verbose, or when more than a third was left out: 400 of 1000 words gives 1200
    // against 1000, so it is told.
    if (page.readerLeftOutWords > 0 && (m_options.verbose || page.readerLeftOutWords * 3 > page.contentWords))
        note(address, QStringLiteral("left out %1 of its %2 words as not of its article (share bars, related links, "
                                     "comments)")
                          .arg(page.readerLeftOutWords)
                          .arg(page.contentWords));
    else if (page.mainContent == PageRead::Body && unmarked == LoadingView::ReadOptions::Unmarked::Guess)
        note(address, QStringLiteral("it marks no main content, and none could be told from its text: kept it whole"));
}

// Without a books folder there is no cache, no reuse and no keeping.
void JoinRun::prepareCache(StepGuard& guard, const QString& path)
{
    m_reusable.clear();
    m_keeping = false;
    if (m_services.booksFolder.isEmpty())
        return;
    m_cache.emplace(path, m_services.booksFolder);
    BookCache* cache = &*m_cache;
    QStringList addresses;
    // A failed count leaves the addresses read so far.
    guard.run(Step::CountItems, [&] {
        const int count = m_services.list.count();
        for (int i = 1; i <= count; ++i)
            addresses.append(m_services.list.text(i));
    });
    try {
        // Not finished yet: run marks it finished only after a save that was not stopped.
        m_run = {addresses, m_options.startedWith, false, QFileInfo(path).absoluteFilePath()};
        cache->setRun(m_run);
        // Keeping starts only once the run could be recorded.
        m_keeping = true;
    } catch (const Failure& failure) {
        note(path, QStringLiteral("its pages are not kept for a later run: %1").arg(failure.description()));
    }
    switch (m_options.reuse) {
    case JoinOptions::Reuse::Nothing:
        break;
    case JoinOptions::Reuse::Stopped:
        for (const QString& address : std::as_const(addresses)) {
            // After a stop, any page cached under the same read key is reused without asking the
            // site.
            if (cache->has(address, readKey(readOptionsFor(address))))
                m_reusable.insert(address);
        }
        break;
    case JoinOptions::Reuse::Unchanged:
        askWhatChanged(guard, addresses);
        break;
    }
}

void JoinRun::askWhatChanged(StepGuard& guard, const QStringList& addresses)
{
    // Each site is asked from a document of its own: its robots.txt, which is small.
    QMap<QString, QList<LoadingView::KnownPage>> known;
    // Pages are grouped by scheme, host and port, and only those cached with an ETag or a
    // Last-Modified can be asked about.
    for (const QString& address : addresses) {
        const QUrl url = QUrl::fromUserInput(address);
        if (!url.scheme().startsWith(QLatin1String("http")))
            continue;
        const std::optional<LoadingView::KnownPage> kept = m_cache->knownPage(address, readKey(readOptionsFor(address)));
        if (kept && (!kept->etag.isEmpty() || !kept->lastModified.isEmpty()))
            known[url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()].append(*kept);
    }
    if (known.isEmpty())
        return;
    m_services.progress.setText(QStringLiteral("Asking the sites which of the %1 pages changed…").arg(addresses.size()));
    // One view serves every site, and it is let go of when this returns.
    const std::unique_ptr<LoadingView> view = m_services.loadingView();
    for (auto site = known.cbegin(); site != known.cend(); ++site) {
        guard.run(Step::RequestPage, [&] {
            view->navigate(site.key() + QStringLiteral("/robots.txt"));
            const Clock::time_point deadline = m_services.events.now() + m_options.pageTimeout;
            // Waits until the document completes or the page limit passes, then asks all the same.
            while (view->readyState() != LoadingView::Complete && m_services.events.now() < deadline)
                m_services.events.waitForEvents(m_options.pollInterval);
            // A failure for one site fails only that site's step; the other sites are still asked.
            for (const QString& unchanged : view->unchangedPages(*site, m_options.perHost))
                m_reusable.insert(unchanged);
        });
    }
}

JoinRun::Challenge JoinRun::waitForChallenge(StepGuard& guard, LoadingPool& pool, LoadingPool::Load& load,
                                             const QString& sign, const QString& pageOf,
                                             const std::function<void()>& meanwhile)
{
    using namespace std::chrono;
    // Many such checks pass by themselves in a few seconds and go on to the page; others pass when
    // the page is asked for again.
    constexpr seconds reloadEvery(10);
    // With a 30 s page limit, a round reloads near 10 s and 20 s and looks once a second in
    // between.
    constexpr seconds lookEvery(1);
    LoadingView& view = *load.view;
    EventQueue& events = m_services.events;
    m_services.progress.setText(QStringLiteral("%1: waiting for the site's check of the browser to pass").arg(pageOf));
    // At most two rounds: the second comes only if the person says they passed the check, and its
    // end gives NotPassed.
    for (bool offered = false;; offered = true) {
        const Clock::time_point until = events.now() + m_options.pageTimeout;
        Clock::time_point reloadAt = events.now() + reloadEvery;
        Clock::time_point lookAt = events.now() + lookEvery;
        while (events.now() < until) {
            if (m_summary.stopped)
                return Challenge::Stopped;
            meanwhile();
            guard.run(Step::WaitForPage, [&] { events.waitForEvents(m_options.pollInterval); });
            if (events.now() >= reloadAt) {
                pool.again(load);
                if (!waitToStart(guard, pool, load, meanwhile))
                    return Challenge::Stopped;
                reloadAt = events.now() + reloadEvery;
                continue;
            }
            if (events.now() < lookAt)
                continue;
            lookAt = events.now() + lookEvery;
            try {
                view.advance();
                // Passed needs a complete, settled document that shows no sign any more.
                if (view.readyState() == LoadingView::Complete && view.isSettled() && view.challenge().isEmpty())
                    return Challenge::Passed;
            } catch (const Failure&) {
                // Between two documents: looked at again.
            }
        }
        if (offered || !m_services.report.challenged(m_pageInStep, sign))
            return Challenge::NotPassed;
        pool.again(load);
        if (!waitToStart(guard, pool, load, meanwhile))
            return Challenge::Stopped;
    }
}

void JoinRun::addFinalParts()
{
    // m_added counts the parts already handed over, so each part goes to the writer once and in
    // order; run sets it to 0.
    for (; m_added < m_page.parts().size(); ++m_added)
        m_writer->add(m_page, m_added);
}

bool JoinRun::listHoldsOtherPagesOfSite(const QString& address)
{
    // The pages of each site of the list, made again only when the list has changed since.
    const ListItems& list = m_services.list;
    const int count = list.count();
    // The list is looked at again in full at each call; the sites are worked out afresh only when
    // an address changed, or the count.
    bool unchanged = count == m_listSeen.size();
    for (int i = 1; unchanged && i <= count; ++i)
        unchanged = list.text(i) == m_listSeen.at(i - 1);
    if (!unchanged) {
        m_listSeen.clear();
        m_pagesOfSite.clear();
        for (int i = 1; i <= count; ++i) {
            m_listSeen.append(list.text(i));
            const QUrl page = QUrl::fromUserInput(m_listSeen.last()).adjusted(QUrl::RemoveFragment);
            m_pagesOfSite[siteOf(page)].insert(page.toString());
        }
    }
    const QUrl page = QUrl::fromUserInput(address).adjusted(QUrl::RemoveFragment);
    const QSet<QString> pages = m_pagesOfSite.value(siteOf(page));
    // True when the site has a page other than this one: a.com/1 and a.com/2 give true, a.com/1
    // and a.com/1#x give false, since fragments are dropped.
    return pages.size() > 1 || (pages.size() == 1 && !pages.contains(page.toString()));
}

void JoinRun::note(const QString& page, const QString& note)
{
    m_services.report.noted(page, note);
}

void JoinRun::shape(StepGuard& guard)
{
    // Site bars are told apart across all the joined pages at once, so it waits until every page
    // is in.
    if (m_options.mainOnly) {
        guard.run(Step::ShapePages, [&] {
            SiteBarsLeftOut leftOut;
            m_page.editPages([&](QList<PageRead>& pages) { leftOut = leaveOutSiteBars(pages); });
            for (const qsizetype page : std::as_const(leftOut.keptWhole))
                note(m_page.pages().at(page).addresses.value(0),
                     QStringLiteral("it marks no main content, and no other page of its site was joined to tell "
                                    "its bars by: kept it whole"));
            for (const SiteBarsLeftOut::Page& page : std::as_const(leftOut.pages)) {
                // Told when more than a third went, or when verbose.
                if (page.mostOfIt || m_options.verbose)
                    note(m_page.pages().at(page.page).addresses.value(0),
                         QStringLiteral("left out %1 words as its site's menus%2")
                             .arg(page.words)
                             .arg(page.mostOfIt ? QStringLiteral(", more than a third of its text") : QString()));
            }
        });
    }
    if (shaping().any())
        guard.run(Step::ShapePages, [&] { m_page.shape(shapedPage(m_page.pages(), shaping())); });
}

bool JoinRun::holdsPictures() const
{
    return m_options.selfContained || m_needs.pictures;
}

Shaping JoinRun::shaping() const
{
    Shaping shaping = m_options.shaping;
    // Links between pages are made also when the writer needs them, even if the options did not
    // ask.
    shaping.linkPages = shaping.linkPages || m_needs.linkPages;
    return shaping;
}

bool JoinRun::waitFor(Until until, StepGuard& guard, LoadingView& view, Clock::time_point deadline, int testLine,
                      int yieldLine, const std::function<void()>& meanwhile)
{
    // Complete waits for the document only; Settled also moves the view on and waits until it has
    // settled.
    const auto waiting = [&] {
        if (view.readyState() != LoadingView::Complete)
            return true;
        if (until != Until::Settled)
            return false;
        view.advance();
        return !view.isSettled();
    };
    while (!m_summary.stopped && guard.holds(testLine, waiting)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_services.events.now());
        if (left.count() <= 0) {
            // Taken as it stands; a view that still does not complete or settle is not waited for again.
            const bool complete = view.readyState() == LoadingView::Complete;
            guard.run(testLine, [&] { view.stop(); });
            return !complete;
        }
        if (meanwhile)
            meanwhile();
        // Never sleeps past the deadline: with 200 ms left and a 500 ms poll it waits 200.
        guard.run(yieldLine, [&] { m_services.events.waitForEvents(std::min(left, m_options.pollInterval)); });
    }
    // False when the page got there in time, or on a stop.
    return false;
}

bool JoinRun::save(StepGuard& guard, const QString& path)
{
    // Success is judged by the guard: the save worked only when the write step added no failure.
    const int failuresBefore = guard.failureCount();
    guard.run(Step::WriteFile, [&] {
        // Parts not yet handed over go to the writer before it finishes.
        addFinalParts();
        const QString said = m_writer->finish(m_page);
        if (!said.isEmpty())
            note(path, said);
    });
    return guard.failureCount() == failuresBefore;
}
