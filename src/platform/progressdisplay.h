#pragma once

class QString;

// A progress bar on a scale of 0 to 100. It keeps the value it was given, unrounded, and shows the
// words of the step under way with it ("Page 7 of 40: ADDRESS", "Writing…"); empty words show none.
class ProgressDisplay
{
public:
    ProgressDisplay() = default;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    virtual ~ProgressDisplay() = default;

    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
    virtual void setText(const QString& text) = 0;
};
