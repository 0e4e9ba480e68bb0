#include "join/loadingpool.h"

#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/loadingview.h"

#include <QScopeGuard>

#include <algorithm>

LoadingPool::LoadingPool(LoadingViewFactory newView, std::function<Clock::time_point()> now, int size,
                         const LoadingView::LoadOptions& loadOptions)
    : m_newView(std::move(newView)), m_now(std::move(now)), m_size(std::max(size, 1)), m_loadOptions(loadOptions)
{
    // The run holds on to its item's load while the pool makes more: they must never move.
    m_views.reserve(static_cast<size_t>(m_size));
    m_loads.reserve(static_cast<size_t>(m_size));
}

LoadingPool::~LoadingPool() = default;

LoadingPool::Load& LoadingPool::loadFor(int position, const QString& address)
{
    for (Load& load : m_loads) {
        if (load.position == position && load.address == address)
            return load;
    }
    for (Load& load : m_loads) {
        if (load.position == position)
            drop(load); // loaded ahead for what the item held then
    }
    Load& load = freeLoad(position);
    load.position = position;
    load.address = address;
    return load;
}

void LoadingPool::start(Load& load)
{
    load.started = true;
    // The page's time counts from its request: a browser that had to start first does not take from it.
    const auto started = qScopeGuard([this, &load] { load.startedAt = m_now(); });
    load.view->navigate(load.address);
}

void LoadingPool::finish(Load& load)
{
    load.position = 0;
    load.address.clear();
    load.started = false;
}

void LoadingPool::loadAhead(const ListItems& list, int position)
{
    if (m_size == 1)
        return;
    try {
        const int last = std::min(list.count(), position + m_size - 1);
        for (Load& load : m_loads) {
            if (load.position == 0 || load.position == position)
                continue;
            if (load.position < position || load.position > last || list.text(load.position) != load.address)
                drop(load);
            else if (load.started)
                load.view->advance(); // a settling page has its next steps taken as they come due
        }
        for (int next = position + 1; next <= last; ++next) {
            const QString address = list.text(next);
            const bool loading = std::any_of(m_loads.cbegin(), m_loads.cend(), [&](const Load& load) {
                return load.position == next && load.address == address;
            });
            if (loading)
                continue;
            const bool free =
                m_loads.size() < static_cast<size_t>(m_size) ||
                std::any_of(m_loads.cbegin(), m_loads.cend(), [](const Load& load) { return load.position == 0; });
            if (!free)
                return;
            Load& load = freeLoad(next);
            load.position = next;
            load.address = address;
            try {
                start(load);
            } catch (const Failure&) {
                // The load stays, failed: its step reads the view and reports what it holds.
            }
        }
    } catch (const Failure&) {
        // The list changed under a read; the next call looks again.
    }
}

LoadingPool::Load& LoadingPool::freeLoad(int position)
{
    for (Load& load : m_loads) {
        if (load.position == 0)
            return load;
    }
    if (m_loads.size() < static_cast<size_t>(m_size)) {
        m_views.push_back(m_newView());
        Q_ASSERT(m_views.back());
        m_views.back()->setLoadOptions(m_loadOptions);
        Load& load = m_loads.emplace_back();
        load.view = m_views.back().get();
        return load;
    }
    // Every view loads ahead: the one furthest ahead gives way to the nearer item.
    Load& furthest = *std::max_element(m_loads.begin(), m_loads.end(),
                                       [](const Load& a, const Load& b) { return a.position < b.position; });
    Q_ASSERT(furthest.position > position);
    drop(furthest);
    return furthest;
}

void LoadingPool::drop(Load& load)
{
    // A page nobody will read need not go on loading.
    if (load.started) {
        try {
            load.view->stop();
        } catch (const Failure&) {
        }
    }
    finish(load);
}
