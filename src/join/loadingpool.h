#pragma once

#include "platform/loadingview.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ListItems;

// Makes a new loading view: a page of the browser that loads as a visible tab does.
using LoadingViewFactory = std::function<std::unique_ptr<LoadingView>()>;

// The loading views of one join run, and the pages they load ahead of it. The run takes the load of
// each item at its step; meanwhile the pool loads the next listed items in its free views, so that
// the browser waits for several pages at once. A load belongs to one list position and one address:
// a page loaded ahead for an item that has since moved, changed or gone is dropped and its view
// used again. Views are made when first needed (with the load options given), reused, and closed
// when the pool goes. Pages loaded ahead settle meanwhile. Nothing is read from a page here: the run
// reads each at its step. One thread; the views' calls may run other
// handlers nested inside them, which may change the list.
class LoadingPool
{
public:
    using Clock = std::chrono::steady_clock;

    struct Load
    {
        LoadingView* view = nullptr;
        int position = 0; // in the list, from 1; 0 while the view is free
        QString address;
        bool started = false;
        Clock::time_point startedAt{};
    };

    // now: the clock a load's start is told by. size: how many views at most (1 loads nothing
    // ahead). A factory that returns no view is a programming error.
    LoadingPool(LoadingViewFactory newView, std::function<Clock::time_point()> now, int size,
                const LoadingView::LoadOptions& loadOptions = {});
    ~LoadingPool();
    LoadingPool(const LoadingPool&) = delete;
    LoadingPool& operator=(const LoadingPool&) = delete;

    // The load of the item at this position with this address: the one started ahead for it, or a
    // free view's, not started yet. Never throws.
    Load& loadFor(int position, const QString& address);
    // Starts a load that has not started: navigates its view. A navigation's Failure passes on; the
    // load counts as started all the same.
    void start(Load& load);
    // The item's step is over: its view is free for another load.
    void finish(Load& load);

    // Starts loading the items that follow the one at `position`, as far as free views go, drops
    // the loads ahead that the list no longer holds, and lets those it keeps go on settling. Never
    // throws: a list that cannot be read now is read again at the next call.
    void loadAhead(const ListItems& list, int position);

private:
    Load& freeLoad(int position);
    void drop(Load& load);

    LoadingViewFactory m_newView;
    std::function<Clock::time_point()> m_now;
    int m_size;
    LoadingView::LoadOptions m_loadOptions;
    std::vector<std::unique_ptr<LoadingView>> m_views;
    std::vector<Load> m_loads; // one for each view, in the same order
};
