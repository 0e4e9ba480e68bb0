#include "join/joinrun.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "join/composedpagefile.h"
#include "join/outputfile.h"
#include "join/sitebars.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/filedialog.h"
#include "platform/listitems.h"
#include "platform/loadingview.h"
#include "platform/messageboxes.h"
#include "platform/progressdisplay.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace Step = Steps::Join;

JoinRun::JoinRun(JoinServices services, JoinOptions options) : m_services(std::move(services)), m_options(options) {}

double JoinRun::progressValue(int i, int count)
{
    if (count == 0)
        throw Failure(Failure::DivisionByZero, QStringLiteral("Division by zero"));
    return static_cast<double>(i) / static_cast<double>(count) * 100.0;
}

void JoinRun::run(StepGuard& guard, const JoinOptions& options)
{
    // A nested run would start the composed page afresh under this one and lose its pages.
    if (m_running)
        return;
    m_options = options;
    m_running = true;
    m_output = Output::Html;
    m_summary = {};
    // The joined pages may take much memory: they are let go of once saved.
    const auto done = qScopeGuard([this] {
        setStoppable(false);
        m_page = ComposedPage();
        m_pagePrinting.reset();
        m_running = false;
    });
    JoinServices& s = m_services;

    if (!guard.holds(Step::TestListHoldsItems, [&] { return s.list.count() > 0; })) {
        guard.run(Step::SayNoFiles, [&] { s.boxes.show(QStringLiteral("No files added.")); });
        return;
    }

    const QString outputPath = chooseOutputFile(guard);
    if (guard.endsHandler(Step::EndWithoutFile, [&] { return outputPath.isEmpty(); }))
        return;
    // Found out now, not once every page has loaded.
    if (!guard.run(Step::CheckOutputFile, [&] { OutputFile().open(outputPath); }))
        return;

    if (m_output == Output::Pdf) {
        const Printer::PrintOptions paper = m_options.paper == Paper::Letter
                                                ? Printer::PrintOptions{8.5, 11.0}
                                                : Printer::PrintOptions{210.0 / 25.4, 297.0 / 25.4};
        m_pagePrinting = std::make_unique<PagePrinting>(outputPath, s.printer, paper);
        // A page is final once joined unless the whole run shapes the pages at its end.
        m_printAhead = !m_options.shaping.any() && !m_options.mainOnly;
    }
    guard.run(Step::ShowBusy, [&] { s.report.busy(true); });
    guard.run(Step::StartComposedPage, [&] { m_page.clear(); });
    setStoppable(true);
    joinEveryItem(guard);
    setStoppable(false);
    m_summary.joined = static_cast<int>(m_page.pages().size());
    // Without a page there is nothing to save: a file of that name is left as it was.
    const bool saving = m_summary.joined > 0 && keepStopped(guard);
    if (saving) {
        guard.run(Step::ShapePages, [&] {
            s.progress.setText(m_output == Output::Pdf ? QStringLiteral("Printing\u2026")
                                                       : QStringLiteral("Writing\u2026"));
        });
        shape(guard);
        m_summary.saved = save(guard, outputPath);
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
    LoadingPool pool(s.loadingView, m_options.loadingViews, m_options.loadOptions(holdsPictures()));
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
    const auto loadAhead = [&] {
        pool.loadAhead(s.list, i);
        printAhead();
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
        if (m_page.pages().isEmpty() && (m_options.titled || m_options.shaping.contents || m_output != Output::Html))
            m_page.setTitle(page.title);
        m_page.append(std::move(page));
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
                               .withoutPermalinks = m_options.mainOnly || shaping().any(),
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
    else if (page.mainContent == PageRead::Body && unmarked == Unmarked::Guess)
        note(address, QStringLiteral("it marks no main content, and none could be told from its text: kept it whole"));
    return page;
}

void JoinRun::printAhead()
{
    if (!m_printAhead)
        return;
    try {
        m_pagePrinting->printAhead(m_page, m_page.parts().size());
    } catch (const Failure&) {
        // Printed again when the file is saved, where a failure is reported.
        m_printAhead = false;
    }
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
            QList<qsizetype> keptWhole;
            m_page.editPages([&](QList<PageRead>& pages) { keptWhole = leaveOutSiteBars(pages); });
            for (const qsizetype page : std::as_const(keptWhole))
                note(m_page.pages().at(page).addresses.value(0),
                     QStringLiteral("it marks no main content, and no other page of its site was joined to tell "
                                    "its bars by: kept it whole"));
        });
    }
    if (shaping().any())
        guard.run(Step::ShapePages, [&] { m_page.shape(shapedPage(m_page.pages(), shaping())); });
}

bool JoinRun::holdsPictures() const
{
    return m_options.selfContained || m_output != Output::Html;
}

Shaping JoinRun::shaping() const
{
    Shaping shaping = m_options.shaping;
    if (m_output == Output::Epub)
        shaping.linkPages = true;
    return shaping;
}

QString JoinRun::chooseOutputFile(StepGuard& guard)
{
    FileDialog& dialog = m_services.dialog;
    QString path;
    guard.run(Step::PrepareSaveDialog, [&] { dialog.setFileName(QString()); });
    guard.run(Step::PrepareSaveDialog, [&] {
        dialog.setFilter(QStringLiteral("HTML (*.html)|*.html|PDF (*.pdf)|*.pdf|EPUB (*.epub)|*.epub|"));
        dialog.setFilterIndex(HtmlFileType);
    });
    guard.run(Step::ShowSaveDialog, [&] { dialog.showSave(); });
    guard.run(Step::TakeFileName, [&] {
        path = dialog.fileName();
        // A name typed with its extension says what it is to be, whichever type the list shows.
        const QString extension = QFileInfo(path).suffix().toLower();
        const int type = extension == u"pdf"                           ? PdfFileType
                         : extension == u"epub"                        ? EpubFileType
                         : extension == u"html" || extension == u"htm" ? HtmlFileType
                                                                       : dialog.filterIndex();
        m_output = type == PdfFileType ? Output::Pdf : type == EpubFileType ? Output::Epub : Output::Html;
    });
    return path;
}

bool JoinRun::waitFor(Until until, StepGuard& guard, LoadingView& view, Clock::time_point deadline, int testLine,
                      int yieldLine, const std::function<void()>& meanwhile)
{
    const auto waiting = [&] {
        return view.readyState() != LoadingView::Complete || (until == Until::Settled && !view.isSettled());
    };
    while (!m_summary.stopped && guard.holds(testLine, waiting)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
    ComposedPageFile file;
    const int failuresBefore = guard.failureCount();
    guard.run(Step::OpenFile, [&] { file.open(path); });
    // A long book takes a while to make: the window stays alive meanwhile.
    const auto serveWindow = [this] { m_services.events.yield(); };
    guard.run(Step::WriteFile, [&] {
        if (m_output == Output::Html) {
            file.write(m_page);
            return;
        }
        if (m_output == Output::Epub) {
            file.writeBook(m_page, {.contents = m_options.shaping.contents,
                                    .fallbackLanguage = QLocale::system().bcp47Name(),
                                    .meanwhile = serveWindow});
            return;
        }
        const PdfBook::Merged merged =
            file.print(m_page, *m_pagePrinting,
                       {.title = m_page.title(), .pageNumbers = m_options.pageNumbers, .meanwhile = serveWindow});
        if (!merged.tagged)
            note(path, QStringLiteral("its %1 sheets are more than the %2 that a PDF keeps tagged for screen "
                                      "readers: it is not tagged, and keeps its outline")
                           .arg(merged.sheets)
                           .arg(PdfBook::MostTaggedSheets));
    });
    guard.run(Step::CloseFile, [&] { file.close(); });
    return guard.failureCount() == failuresBefore;
}
