#pragma once

#include <QString>

#include <chrono>

class BrowserView;
class EventQueue;
class FileDialog;
class ListItems;
class MessageBoxes;
class PointerSurface;
class ProgressDisplay;
class StepGuard;

// What a join run works with. The run reads the list afresh at each step, so the list may change
// while the run waits for a page.
struct JoinServices
{
    ListItems& list;
    BrowserView& composed; // holds the composed page
    BrowserView& loading;  // loads each listed page in turn
    ProgressDisplay& progress;
    PointerSurface& pointer;
    EventQueue& events;
    MessageBoxes& boxes;
    FileDialog& dialog;
};

struct JoinTiming
{
    // A page that has not completed by then (counted from its request, for its whole step) is
    // stopped, its scripts with it, and taken as it stands.
    std::chrono::milliseconds pageTimeout{30000};
    // The longest a wait sleeps between two looks at the view. A view's news wakes a wait at once;
    // this only bounds how late a view that sends none is looked at again.
    std::chrono::milliseconds pollInterval{500};
};

// Start Joining: asks for the output file, loads every listed page in list order, appends the
// markup inside each page's body to the composed page, saves it and says "Done.". Every step is
// numbered and guarded: a failing step is reported and the run goes on.
class JoinRun
{
public:
    explicit JoinRun(JoinServices services, JoinTiming timing = {});

    // Runs the whole join, blocking, serving the event queue while it waits for pages. A call made
    // while a run is under way (from a handler nested in its waits) returns at once.
    void run(StepGuard& guard);

    bool isRunning() const { return m_running; }

    // The progress value for item i of count items: i / count * 100, unrounded.
    // Throws Failure when count is 0.
    static double progressValue(int i, int count);

private:
    QString chooseOutputFile(StepGuard& guard);
    using Clock = std::chrono::steady_clock;
    // Waits until the view completes; at the deadline it stops the view and takes its page as it stands.
    void waitUntilComplete(StepGuard& guard, BrowserView& view, Clock::time_point deadline, int testLine,
                           int yieldLine);
    void save(StepGuard& guard, const QString& path);

    JoinServices m_services;
    JoinTiming m_timing;
    bool m_running = false;
};
