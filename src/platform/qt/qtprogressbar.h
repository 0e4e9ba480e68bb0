#pragma once

#include "platform/progressdisplay.h"

#include <QProgressBar>

// A progress bar that shows words instead of a percentage, cut short in the middle when they do not
// fit; no words, no text. The words are shown as they stand: no %-sequence in them is replaced.
class ProgressBarWidget final : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;
    void setWords(const QString& words);
    QString text() const override;

private:
    QString m_words;
};

// A progress bar of range 0 to 100 that keeps the unrounded value it was given, and shows the
// step's words.
class QtProgressBar final : public ProgressDisplay
{
public:
    explicit QtProgressBar(ProgressBarWidget* bar);

    double value() const override { return m_value; }
    void setValue(double value) override;
    void setText(const QString& text) override { m_bar->setWords(text); }

private:
    ProgressBarWidget* m_bar;
    double m_value = 0;
};
