/*
 * Drives a 0 to 100 bar from unrounded values and draws caller-given words, shortened in the
 * middle, instead of Qt's percentage text.
 */
#include "platform/qt/qtprogressbar.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

void ProgressBarWidget::setWords(const QString& words)
{
    m_words = words;
    setTextVisible(!words.isEmpty());
    update();
}

QString ProgressBarWidget::text() const
{
    // A margin on each side for the frame.
    return fontMetrics().elidedText(m_words, Qt::ElideMiddle, std::max(0, width() - 2 * fontMetrics().height()));
}

QtProgressBar::QtProgressBar(ProgressBarWidget* bar) : m_bar(bar)
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void QtProgressBar::setValue(double value)
{
    m_value = value;
    // A NaN or infinite value is still kept for value() but leaves the bar as it was. Otherwise
    // the value is clamped and rounded: 42.6 shows 43, and 150 shows 100.
    if (std::isfinite(value))
        m_bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0))));
}
