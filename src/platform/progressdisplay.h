#pragma once

// A progress bar on a scale of 0 to 100. It keeps the value it was given, unrounded.
class ProgressDisplay
{
public:
    ProgressDisplay() = default;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    virtual ~ProgressDisplay() = default;

    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
};
