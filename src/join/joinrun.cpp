#include "join/joinrun.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "join/sitebars.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/loadingview.h"
#include "platform/progressdisplay.h"

#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace Step = Steps::Join;

JoinRun::JoinRun(JoinServices services) : m_services(std::move(services)) {}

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
    m_options = options;
    m_running = true;
    m_writer = &writer;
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
        m_running = false;
    });
    JoinServices& s = m_services;

    // Found out now, not once every page has loaded.
    if (!guard.run(Step::OpenOutputFile, [&] { writer.open(path); }))
        return;
    guard.run(Step::ShowBusy, [&] { s.report.busy(true); });
    guard.run(Step::StartComposedPage, [&] { m_page.clear(); });
    setStoppable(true);
    joinEveryItem(guard);
    setStoppable(false);
    m_summary.joined = static_cast<int>(m_page.pages().size());
    // Without a page there is nothing to save: a file of that name is left as it was.
    const bool saving = m_summary.joined > 0 && keepStopped(guard);
    if (saving) {
        guard.run(Step::ShapePages, [&] { s.progress.setText(m_needs.finishing); });
        shape(guard);
        m_summary.saved = save(guard, path);
    }
    guard.run(Step::ShowDefault, [&] { s.report.busy(false); });
    guard.run(Step::ResetProgress, [&] {
        s.progress.setValue(0);
        s.progress.setText(QString());
    });
    guard.run(Step::SayDone, [&] { s.report.ended(m_summary); });
}

void JoinRun::stop()
{
    if (m_stoppable)
        m_summary.stopped = true;
}

void JoinRun::setStoppable(bool stoppable)
{
    if (m_stoppable == stoppable)
        return;
    m_stoppable = stoppable;
    m_services.report.stoppable(stoppable);
}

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
    LoadingPool pool(s.loadingView, [&events = s.events] { return events.now(); }, m_options.loadingViews,
                     m_options.loadOptions(holdsPictures()));
    QString address;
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
        ++m_summary.items;
        const bool advanced = guard.run(Step::NextItem, [&] {
            if (i == std::numeric_limits<int>::max())
                throw Failure(Failure::Overflow, QStringLiteral("Overflow"));
            ++i;
        });
        if (!advanced)
            break;
    }
}

bool JoinRun::joinItem(StepGuard& guard, LoadingPool& pool, int i, int count, const QString& address)
{
    JoinServices& s = m_services;
    m_pageInStep = address;
    const auto stepEnded = qScopeGuard([this] { m_pageInStep.clear(); });
    LoadingPool::Load& load = pool.loadFor(i, address);
    guard.run(Step::RequestPage, [&] {
        s.progress.setText(QStringLiteral("Page %1 of %2: %3").arg(i).arg(count).arg(address));
        if (!load.started)
            pool.start(load);
    });
    // Meanwhile the next pages load, and the writer gets on with the parts it has.
    const auto loadAhead = [&] {
        pool.loadAhead(s.list, i);
        m_writer->meanwhile();
    };
    loadAhead();
    LoadingView& view = *load.view;
    // A page lost with the browser (or renderer) that held it is loaded once more, in a new one.
    for (bool again = false;; again = true) {
        // The page's time limit counts from its request, made at this step or ahead of it, and covers
        // its whole step, both waits included.
        const Clock::time_point deadline = load.startedAt + m_options.pageTimeout;
        view.setDeadline(deadline);
        const bool unfinished =
            waitFor(Until::Settled, guard, view, deadline, Step::TestPageLoaded, Step::WaitForPage, loadAhead);
        // Stopped, the page is left as it stands, with the pool's other loads.
        if (m_summary.stopped)
            return false;
        const qsizetype joinedBefore = m_page.pages().size();
        const bool lost = append(guard, view, address, again ? Lost::Fails : Lost::Tells);
        // A reader should know that this part may lack what the page had yet to show.
        if (unfinished && m_page.pages().size() > joinedBefore) {
            ++m_summary.unfinished;
            note(address, QStringLiteral("taken as it stood after %1 s; it had not finished loading")
                              .arg(QString::number(double(m_options.pageTimeout.count()) / 1000.0)));
        }
        if (!lost)
            break;
        guard.run(Step::RequestPage, [&] { pool.start(load); });
    }
    waitFor(Until::Complete, guard, view, load.startedAt + m_options.pageTimeout, Step::TestPageStillLoaded,
            Step::WaitForPageAgain, loadAhead);
    pool.finish(load);
    return true;
}

bool JoinRun::append(StepGuard& guard, LoadingView& view, const QString& address, Lost lost)
{
    bool wasLost = false;
    guard.run(Step::AppendPage, [&] {
        PageRead page;
        try {
            page = read(view, address);
        } catch (const Failure& failure) {
            wasLost = lost == Lost::Tells && failure.number() == Failure::PageLost;
            if (!wasLost)
                throw;
            return;
        }
        if (m_page.pages().isEmpty() && (m_options.titled || m_options.shaping.contents || m_needs.title))
            m_page.setTitle(page.title);
        m_page.append(std::move(page));
        if (finalOnceJoined())
            addFinalParts();
    });
    return wasLost;
}

PageRead JoinRun::read(LoadingView& view, const QString& address)
{
    const LoadingView::PictureInlining pictures{
        m_options.pictureLimit,
        [&](const QString& picture, const QString& why) { m_services.report.pictureKept(address, picture, why); }};
    using Unmarked = LoadingView::ReadOptions::Unmarked;
    // A page that marks no main content loses the bars its site repeats on the other pages joined;
    // one without such pages keeps what an article reader takes for its text.
    const Unmarked unmarked = !m_options.mainOnly                  ? Unmarked::Body
                              : listHoldsOtherPagesOfSite(address) ? Unmarked::Blocks
                                                                   : Unmarked::Guess;
    PageRead page = view.read({.mainOnly = m_options.mainOnly,
                               .unmarked = unmarked,
                               .forBook = m_needs.book || m_options.mainOnly || shaping().any(),
                               .pictures = holdsPictures() ? &pictures : nullptr,
                               .forShaping = shaping().any(),
                               .pageStyles = m_options.pageStyles});
    // Joined, another site's sign-in form would stand in for the page the person asked for.
    const QUrl landed(page.addresses.value(page.addresses.size() - 1));
    if (page.asksForPassword && landed.host().compare(QUrl::fromUserInput(address).host(), Qt::CaseInsensitive) != 0)
        throw Failure(Failure::PageLoadFailed,
                      QStringLiteral("%1 led to a sign-in page at %2").arg(address, landed.toString()));
    if (page.mainContent == PageRead::Guessed)
        note(address, QStringLiteral("it marks no main content: took the part that reads as its text"));
    if (page.readerLeftOutWords > 0 && (m_options.verbose || page.readerLeftOutWords * 3 > page.contentWords))
        note(address, QStringLiteral("left out %1 of its %2 words as not of its article (share bars, related links, "
                                     "comments)")
                          .arg(page.readerLeftOutWords)
                          .arg(page.contentWords));
    else if (page.mainContent == PageRead::Body && unmarked == Unmarked::Guess)
        note(address, QStringLiteral("it marks no main content, and none could be told from its text: kept it whole"));
    return page;
}

void JoinRun::addFinalParts()
{
    for (; m_added < m_page.parts().size(); ++m_added)
        m_writer->add(m_page, m_added);
}

bool JoinRun::listHoldsOtherPagesOfSite(const QString& address)
{
    // The pages of each site of the list, made again only when the list has changed since.
    const ListItems& list = m_services.list;
    const int count = list.count();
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
    return pages.size() > 1 || (pages.size() == 1 && !pages.contains(page.toString()));
}

void JoinRun::note(const QString& page, const QString& note)
{
    m_services.report.noted(page, note);
}

void JoinRun::shape(StepGuard& guard)
{
    if (m_options.mainOnly) {
        guard.run(Step::ShapePages, [&] {
            SiteBarsLeftOut leftOut;
            m_page.editPages([&](QList<PageRead>& pages) { leftOut = leaveOutSiteBars(pages); });
            for (const qsizetype page : std::as_const(leftOut.keptWhole))
                note(m_page.pages().at(page).addresses.value(0),
                     QStringLiteral("it marks no main content, and no other page of its site was joined to tell "
                                    "its bars by: kept it whole"));
            for (const SiteBarsLeftOut::Page& page : std::as_const(leftOut.pages)) {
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
    shaping.linkPages = shaping.linkPages || m_needs.linkPages;
    return shaping;
}

bool JoinRun::waitFor(Until until, StepGuard& guard, LoadingView& view, Clock::time_point deadline, int testLine,
                      int yieldLine, const std::function<void()>& meanwhile)
{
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
        guard.run(yieldLine, [&] { m_services.events.waitForEvents(std::min(left, m_options.pollInterval)); });
    }
    return false;
}

bool JoinRun::save(StepGuard& guard, const QString& path)
{
    const int failuresBefore = guard.failureCount();
    guard.run(Step::WriteFile, [&] {
        addFinalParts();
        const QString said = m_writer->finish(m_page);
        if (!said.isEmpty())
            note(path, said);
    });
    return guard.failureCount() == failuresBefore;
}
