#include "platform/qt/qtprogressbar.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>

QtProgressBar::QtProgressBar(QProgressBar* bar) : m_bar(bar)
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void QtProgressBar::setValue(double value)
{
    m_value = value;
    if (std::isfinite(value))
        m_bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0))));
}
