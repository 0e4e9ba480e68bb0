/*
 * Moves a complete page through its settling steps, with each advance() taking the steps that have
 * come due. First it waits for a quiet network or the settle limit. Then it asks the page script
 * for its measures, briefly makes the view as tall as the page so that pictures below the fold
 * load, and finally gives back the view's size and the scroll position. reset() and stop() bump
 * m_document, so script answers about an earlier document are dropped.
 */
#include "platform/chromium/settling.h"

#include "platform/chromium/networkactivity.h"

#include <algorithm>

namespace {

// The tallest a view is made to load the pictures below the fold.
constexpr int tallestReveal = 20000;

} // namespace

Settling::Settling(PageChannel& channel, const NetworkActivity& network, SteadyNow now)
    : m_channel(channel), m_network(network), m_now(std::move(now))
{
}

void Settling::setLimits(std::chrono::milliseconds settle, std::chrono::milliseconds reveal)
{
    m_settleLimit = settle;
    m_revealLimit = reveal;
}

void Settling::reset()
{
    ++m_document;
    m_step = Step::NetworkQuiet;
}

void Settling::stop()
{
    ++m_document;
    m_step = Step::Settled;
    endReveal();
}

void Settling::advance(std::chrono::steady_clock::time_point completeAt)
{
    const auto now = m_now();
    switch (m_step) {
    case Step::NetworkQuiet:
        // Keeps waiting while the network is busy and the settle limit has not passed since
        // completeAt; with a limit of 3000 ms, a busy page at 2000 ms waits, and at 3000 ms it
        // moves on regardless.
        if (!m_network.isQuiet() && now < completeAt + m_settleLimit)
            return;
        // A zero or negative limit of either kind skips measuring and revealing altogether.
        if (m_settleLimit.count() <= 0 || m_revealLimit.count() <= 0) {
            m_step = Step::Settled;
            return;
        }
        m_step = Step::Measuring;
        m_revealStartedAt = now;
        measure();
        return;
    case Step::Measuring:
        // The measures callback normally moves the step on; this only ends a measure whose answer
        // never came within the reveal limit.
        if (now >= m_revealStartedAt + m_revealLimit)
            m_step = Step::Settled;
        return;
    case Step::Revealing:
        // Once within the limit, it keeps revealing while the frames script has not answered, or
        // while requests started since the reveal are still under way; once frames are shown and
        // either no new request started or the network is quiet, the reveal ends.
        if (now < m_revealStartedAt + m_revealLimit &&
            (!m_framesShown || (m_network.requestsStarted() > m_requestsBeforeReveal && !m_network.isQuiet())))
            return;
        endReveal();
        m_step = Step::Settled;
        return;
    case Step::Settled:
        return;
    }
}

void Settling::measure()
{
    const int document = m_document;
    m_channel.runScript(PageScript::RevealMeasures, {}, false, [this, document](bool ok, const QJsonValue& measures) {
        // The document check drops an answer for a document reset or stopped since; the step check
        // drops one that arrived after the measure timed out.
        if (document != m_document || m_step != Step::Measuring)
            return;
        const QJsonObject sizes = measures.toObject();
        // Nothing waits to be shown, or all of it is in view already.
        if (!ok || !sizes[QStringLiteral("waiting")].toBool() ||
            sizes[QStringLiteral("height")].toDouble() <= sizes[QStringLiteral("viewport")].toDouble())
            m_step = Step::Settled;
        else
            reveal(sizes);
    });
}

void Settling::reveal(const QJsonObject& measures)
{
    // Made as tall as the page for a moment, the view shows every picture of it: lazy ones load, and
    // scripts that swap pictures in when they come into view do so.
    m_scrollPosition = {{QStringLiteral("x"), measures[QStringLiteral("x")]},
                        {QStringLiteral("y"), measures[QStringLiteral("y")]}};
    // The height is capped, so a page measured at 35000 pixels is revealed in a view 20000 tall.
    const int height = std::min(tallestReveal, static_cast<int>(measures[QStringLiteral("height")].toDouble()));
    m_channel.post(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                   {{QStringLiteral("width"), measures[QStringLiteral("width")].toInt()},
                    {QStringLiteral("height"), height},
                    {QStringLiteral("deviceScaleFactor"), 0},
                    {QStringLiteral("mobile"), false}});
    // Set before the frames script answers, so that stop() or restoreViewSize() undo the override
    // even if the page never answers.
    m_revealed = true;
    m_step = Step::Revealing;
    // Requests are counted from here, so only those the taller view starts keep the reveal going.
    m_requestsBeforeReveal = m_network.requestsStarted();
    m_framesShown = false;
    const int document = m_document;
    m_channel.runScript(PageScript::RevealFrames, {}, true, [this, document](bool, const QJsonValue&) {
        if (document == m_document)
            m_framesShown = true;
    });
}

bool Settling::restoreViewSize()
{
    if (!m_revealed)
        return false;
    m_channel.post(QStringLiteral("Emulation.clearDeviceMetricsOverride"), {});
    m_revealed = false;
    return true;
}

void Settling::endReveal()
{
    // With no reveal in force there is no size to give back, and the scroll position is not
    // restored either.
    if (!restoreViewSize())
        return;
    m_channel.runScript(
        PageScript::ScrollTo,
        {m_scrollPosition[QStringLiteral("x")].toDouble(), m_scrollPosition[QStringLiteral("y")].toDouble()}, false,
        [](bool, const QJsonValue&) {});
}
