#pragma once

#include "join/joinreport.h"

#include <functional>

class MessageBoxes;
class PointerSurface;

// A join run as a window shows it: the busy pointer while it runs, a Stop button while it may be
// stopped, a question whether to save what a stopped run joined, and a closing message box ("Done.",
// or what went wrong), and for a site's check of the browser that does not pass, the offer to pass it
// in a browser window (passCheck opens one at the page, and says whether the person passed it). What
// the command line says of single pages a window leaves unsaid.
class BoxesJoinReport final : public JoinReport
{
public:
    BoxesJoinReport(MessageBoxes& boxes, PointerSurface& pointer, std::function<void(bool)> enableStop,
                    std::function<bool(const QString& page)> passCheck = {})
        : m_boxes(boxes), m_pointer(pointer), m_enableStop(std::move(enableStop)), m_passCheck(std::move(passCheck))
    {
    }

    void busy(bool busy) override;
    void stoppable(bool stoppable) override { m_enableStop(stoppable); }
    void noted(const QString&, const QString&) override {}
    void pictureKept(const QString&, const QString&, const QString&) override {}
    bool keepStopped(int joined) override;
    bool challenged(const QString& page, const QString& sign) override;
    void ended(const JoinSummary& summary) override;

private:
    MessageBoxes& m_boxes;
    PointerSurface& m_pointer;
    std::function<void(bool)> m_enableStop;
    std::function<bool(const QString& page)> m_passCheck;
};
