#pragma once

#include <QString>

#include <functional>
#include <utility>

// Runs the numbered steps of one handler. A step that throws is abandoned, the failure goes to the
// reporter together with the step's line number, and the caller goes on by the rule of the kind of
// step that failed:
//   run()             any step: the next step follows
//   holds()           a decision or loop test: a failed test counts as holding, so its branch or
//                     the loop's body follows
//   endsHandler()     a test whose only action is to end the handler: a failed test does not end it
// A failed advance of a counted loop leaves the loop: advance with run() and break when it fails.
// Effects a step made before it failed stay.
class StepGuard
{
public:
    // Receives each failure; a guard without a reporter skips failures silently.
    using Reporter = std::function<void(int line, const QString& description)>;

    StepGuard() = default;
    explicit StepGuard(Reporter reporter) : m_reporter(std::move(reporter)) {}

    // True when the step completed.
    template <typename Step> bool run(int line, Step&& step)
    {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (...) {
            fail(line);
            return false;
        }
    }

    template <typename Test> bool holds(int line, Test&& test)
    {
        bool result = true;
        run(line, [&] { result = std::forward<Test>(test)(); });
        return result;
    }

    template <typename Test> bool endsHandler(int line, Test&& test)
    {
        bool result = false;
        run(line, [&] { result = std::forward<Test>(test)(); });
        return result;
    }

    int failureCount() const { return m_failures; }

private:
    // Reports the exception being handled.
    void fail(int line);

    Reporter m_reporter;
    int m_failures = 0;
};
