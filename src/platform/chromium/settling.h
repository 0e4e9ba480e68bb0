#pragma once

#include "platform/chromium/pagechannel.h"

#include <QJsonObject>

#include <chrono>

class NetworkActivity;

// How a complete page settles before it is read: once its network is quiet, or at most the settle
// limit after its load. Then, when it has pictures that a reader would see by scrolling (lazy ones,
// or placeholders that a script swaps once they come into view), the view is made as tall as the
// page for a moment, so that they load, and given back its size and the page its scroll position
// once the page has drawn itself and its network is quiet again, at most the reveal limit later.
// Without a settle limit a complete page has settled at once; without a reveal limit nothing is
// revealed. A page that does not answer keeps its place and is read as it stands. One thread; never
// blocks or throws.
class Settling
{
public:
    Settling(PageChannel& channel, const NetworkActivity& network, SteadyNow now);

    void setLimits(std::chrono::milliseconds settle, std::chrono::milliseconds reveal);
    // A new document: it settles from the start.
    void reset();
    // Takes the steps that have come due for a document complete since completeAt.
    void advance(std::chrono::steady_clock::time_point completeAt);
    bool settled() const { return m_step == Step::Settled; }
    // Ends the settling where it stands (the page was stopped): a reveal is undone.
    void stop();
    // Gives the view back its own size when a reveal made it as tall as the page; whether it did.
    bool restoreViewSize();
    // The tab that was revealed is gone.
    void forgetView() { m_revealed = false; }

private:
    enum class Step
    {
        NetworkQuiet, // waiting for its network to go quiet
        Measuring,    // asked how tall it is
        Revealing,    // shown whole in a view as tall as it, waiting for what that loads
        Settled
    };

    void measure();
    void reveal(const QJsonObject& measures);
    // Ends a reveal: the view's size and the page's scroll position are given back.
    void endReveal();

    PageChannel& m_channel;
    const NetworkActivity& m_network;
    SteadyNow m_now;
    std::chrono::milliseconds m_settleLimit{0};
    std::chrono::milliseconds m_revealLimit{0};
    Step m_step = Step::NetworkQuiet;
    int m_document = 0; // counts the resets and stops: answers about an earlier one are dropped
    std::chrono::steady_clock::time_point m_revealStartedAt{};
    int m_requestsBeforeReveal = 0;
    bool m_framesShown = false;
    bool m_revealed = false; // the view is as tall as the page
    QJsonObject m_scrollPosition;
};
