#pragma once

#include "platform/loadingview.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ListItems;

// The host of an address as the pool counts it.
QString hostOf(const QString& address);

// Makes a new loading view: a page of the browser that loads as a visible tab does.
using LoadingViewFactory = std::function<std::unique_ptr<LoadingView>()>;

// The loading views of one join run, and the pages they load ahead of it. The run takes the load of
// each item at its step; meanwhile the pool loads the next listed items in views of their own, so
// that the browser waits for several pages at once. A load belongs to one list position and one
// address: a page loaded ahead for an item that has since moved, changed or gone is dropped and its
// view used again. Views are made when first needed (with the load options given), reused, and
// closed when the pool goes. Pages loaded ahead settle meanwhile. Nothing is read from a page here:
// the run reads each at its step. One thread; the views' calls may run other handlers nested inside
// them, which may change the list.
//
// The pool is polite to the servers it loads from: at most `loading` pages load at once, and at
// most `perHost` of one host (a page that has loaded and only waits to settle counts for neither,
// and holds a view, not a place); a host's next request waits `wait` after its last one, and a
// host that asked to slow down is held until the time it asked for, and its page asked again then,
// whether it is the run's or one loaded ahead. A held host's items wait; other hosts' items still
// load ahead.
class LoadingPool
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        int loading = 5; // 1 loads nothing ahead
        int perHost = 2;
        std::chrono::milliseconds wait{0};
        // Whether each host's own pause is to be heeded: nothing is loaded ahead from a host until
        // it is known.
        bool hostPauses = false;
        // The longest wait a server's Retry-After is heeded for.
        std::chrono::milliseconds retryLimit{30000};
    };

    struct Load
    {
        LoadingView* view = nullptr;
        int position = 0; // in the list, from 1; 0 while the view is free
        QString address;
        bool started = false;
        Clock::time_point startedAt{};
        int retried = 0;     // times its server asked to wait (or its connection dropped) and it was asked again
        bool waited = false; // it waited for its server
    };

    // now: the clock a load's start is told by. A factory that returns no view is a programming
    // error.
    LoadingPool(LoadingViewFactory newView, std::function<Clock::time_point()> now, const Options& options,
                const LoadingView::LoadOptions& loadOptions = {});
    ~LoadingPool();
    LoadingPool(const LoadingPool&) = delete;
    LoadingPool& operator=(const LoadingPool&) = delete;

    // The load of the item at this position with this address: the one started ahead for it, or a
    // free view's, not started yet. Never throws.
    Load& loadFor(int position, const QString& address);
    // Starts a load that has not started, when its host allows: navigates its view. Whether it has
    // started. A navigation's Failure passes on; the load counts as started all the same.
    bool startWhenDue(Load& load);
    // The item's step is over: its view is free for another load.
    void finish(Load& load);
    // The load is to be made again once its host allows (after a hold, say).
    void again(Load& load) { load.started = false; }
    // When the load's page has come, and its server asked to wait (429, 503) or its connection
    // dropped, and it was asked again fewer than retriesAtMost times: holds its host for the wait
    // the server asked for (see retryDelay) and makes the load again when it is over. The wait, when
    // it does.
    std::optional<std::chrono::milliseconds> retryIfAsked(Load& load);

    // No request goes to the address's host before then (a later hold stands).
    void holdHost(const QString& address, Clock::time_point until);
    // When the address's host may next be asked: now, or the end of its hold or pause.
    Clock::time_point dueAt(const QString& address) const;
    // The address's host asks for this pause between two requests at least (its crawl delay).
    void setHostPause(const QString& address, std::chrono::milliseconds pause);
    // Whether the host's own pause has been told (until then, with robots asked for, only the item
    // of the step loads from it).
    bool knowsHostPause(const QString& address) const { return m_hostPause.contains(hostOf(address)); }

    // Items whose pages are not to be loaded (they are at hand already).
    void setSkipped(std::function<bool(const QString& address)> skipped) { m_skipped = std::move(skipped); }

    // Starts loading the items that follow the one at `position`, as far as the limits go (and
    // that one's own, when it waits for its host), drops the loads ahead that the list no longer
    // holds, lets those it keeps go on settling, and holds the host of a page loaded ahead whose
    // server asked to slow down. Never throws: a list that cannot be read now is read again at the
    // next call.
    void loadAhead(const ListItems& list, int position);

private:
    Load& freeLoad(int position);
    void drop(Load& load);
    // Whether a load's page is still coming (it counts against the limits).
    // How many pages are loading now, in all and from each host (asked once for each load: a
    // view's ready state is a call to it).
    struct Loading
    {
        int all = 0;
        QHash<QString, int> ofHost;
        void add(const QString& address);
    };
    Loading loadingNow();
    bool mayStart(const QString& address, const Loading& loading) const;
    void start(Load& load);
    // Starts a load ahead of the run, counted as loading; one whose navigation fails stays, failed.
    void startAhead(Load& load, Loading& loading);


    LoadingViewFactory m_newView;
    std::function<Clock::time_point()> m_now;
    Options m_options;
    size_t m_viewsMax;
    LoadingView::LoadOptions m_loadOptions;
    std::vector<std::unique_ptr<LoadingView>> m_views;
    std::vector<Load> m_loads; // one for each view, in the same order
    QHash<QString, Clock::time_point> m_hostDue;                // host -> no request before then
    QHash<QString, std::chrono::milliseconds> m_hostPause;      // host -> its own pause between requests
    std::function<bool(const QString& address)> m_skipped;
};
