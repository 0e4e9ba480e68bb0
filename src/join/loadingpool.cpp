#include "join/loadingpool.h"

#include "join/serverwaits.h"
#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/loadingview.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

QString hostOf(const QString& address)
{
    return QUrl::fromUserInput(address).host().toLower();
}

LoadingPool::LoadingPool(LoadingViewFactory newView, std::function<Clock::time_point()> now, const Options& options,
                         const LoadingView::LoadOptions& loadOptions)
    : m_newView(std::move(newView)), m_now(std::move(now)), m_options(options),
      // A page that only settles keeps its view: as many more views let the next pages load meanwhile.
      m_viewsMax(static_cast<size_t>(std::max(options.loading, 1) == 1 ? 1 : 2 * options.loading)),
      m_loadOptions(loadOptions)
{
    m_options.loading = std::max(m_options.loading, 1);
    m_options.perHost = std::max(m_options.perHost, 1);
    // The run holds on to its item's load while the pool makes more: they must never move.
    m_views.reserve(m_viewsMax);
    m_loads.reserve(m_viewsMax);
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

bool LoadingPool::startWhenDue(Load& load)
{
    if (!load.started && mayStart(load.address, loadingNow()))
        start(load);
    return load.started;
}

void LoadingPool::start(Load& load)
{
    load.started = true;
    // The page's time counts from its request: a browser that had to start first does not take from it.
    const auto started = qScopeGuard([this, &load] {
        load.startedAt = m_now();
        const QString host = hostOf(load.address);
        const auto pause = std::max(m_options.wait, m_hostPause.value(host));
        if (pause.count() > 0)
            holdHost(load.address, load.startedAt + pause);
    });
    load.view->navigate(load.address);
}

void LoadingPool::finish(Load& load)
{
    load.position = 0;
    load.address.clear();
    load.started = false;
    load.retried = 0;
    load.waited = false;
}

void LoadingPool::holdHost(const QString& address, Clock::time_point until)
{
    Clock::time_point& due = m_hostDue[hostOf(address)];
    due = std::max(due, until);
}

LoadingPool::Clock::time_point LoadingPool::dueAt(const QString& address) const
{
    return m_hostDue.value(hostOf(address));
}

void LoadingPool::setHostPause(const QString& address, std::chrono::milliseconds pause)
{
    m_hostPause.insert(hostOf(address), pause);
}

void LoadingPool::Loading::add(const QString& address)
{
    ++all;
    ++ofHost[hostOf(address)];
}

LoadingPool::Loading LoadingPool::loadingNow()
{
    Loading loading;
    for (const Load& load : m_loads) {
        if (load.position != 0 && load.started && load.view->readyState() != LoadingView::Complete)
            loading.add(load.address);
    }
    return loading;
}

bool LoadingPool::mayStart(const QString& address, const Loading& loading) const
{
    const QString host = hostOf(address);
    return m_now() >= m_hostDue.value(host) && loading.all < m_options.loading &&
           loading.ofHost.value(host) < m_options.perHost;
}

std::optional<std::chrono::milliseconds> LoadingPool::retryIfAsked(Load& load)
{
    if (!load.started || load.retried >= retriesAtMost || load.view->readyState() != LoadingView::Complete)
        return std::nullopt;
    const LoadingView::ServerAnswer answer = load.view->serverAnswer();
    if (!asksToRetry(answer))
        return std::nullopt;
    const auto delay = retryDelay(answer.retryAfter, load.retried++, QDateTime::currentDateTimeUtc(),
                                  m_options.retryLimit);
    holdHost(load.address, m_now() + delay);
    load.waited = true;
    again(load);
    return delay;
}

void LoadingPool::loadAhead(const ListItems& list, int position)
{
    try {
        for (Load& load : m_loads) {
            if (load.position == 0 || load.position == position)
                continue;
            if ((load.position < position || load.position >= position + static_cast<int>(m_viewsMax) ||
                 load.position > list.count() || list.text(load.position) != load.address)) {
                drop(load);
            } else if (load.started) {
                load.view->advance(); // a settling page has its next steps taken as they come due
                retryIfAsked(load);
            }
        }
        if (m_viewsMax == 1)
            return;
        const int last = std::min(list.count(), position + static_cast<int>(m_viewsMax) - 1);
        Loading loading = loadingNow();
        for (int next = position + 1; next <= last && loading.all < m_options.loading; ++next) {
            const QString address = list.text(next);
            const auto loaded = std::find_if(m_loads.begin(), m_loads.end(), [&](const Load& load) {
                return load.position == next && load.address == address;
            });
            if (loaded != m_loads.end()) {
                // One to ask again once its host allows.
                if (!loaded->started && mayStart(address, loading))
                    startAhead(*loaded, loading);
                continue;
            }
            if ((m_skipped && m_skipped(address)) || !mayStart(address, loading) ||
                (m_options.hostPauses && !knowsHostPause(address)))
                continue;
            // A view for it: a free one, a new one, or one that loads an item further ahead.
            const bool viewFor =
                m_loads.size() < m_viewsMax || std::any_of(m_loads.cbegin(), m_loads.cend(), [&](const Load& load) {
                    return load.position == 0 || load.position > next;
                });
            if (!viewFor)
                return;
            Load& load = freeLoad(next);
            load.position = next;
            load.address = address;
            startAhead(load, loading);
        }
    } catch (const Failure&) {
        // The list changed under a read; the next call looks again.
    }
}

void LoadingPool::startAhead(Load& load, Loading& loading)
{
    loading.add(load.address);
    try {
        start(load);
    } catch (const Failure&) {
        // The load stays, failed: its step reads the view and reports what it holds.
    }
}

LoadingPool::Load& LoadingPool::freeLoad(int position)
{
    for (Load& load : m_loads) {
        if (load.position == 0)
            return load;
    }
    if (m_loads.size() < m_viewsMax) {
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
