#pragma once

#include "platform/progressdisplay.h"

class QProgressBar;

// A QProgressBar of range 0 to 100 that keeps the unrounded value it was given.
class QtProgressBar final : public ProgressDisplay
{
public:
    explicit QtProgressBar(QProgressBar* bar);

    double value() const override { return m_value; }
    void setValue(double value) override;

private:
    QProgressBar* m_bar;
    double m_value = 0;
};
