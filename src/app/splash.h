#pragma once

#include <QLine>
#include <QWidget>

#include <array>

class EventQueue;
class QCheckBox;
class QLabel;
class SettingsStore;

// The borderless splash window: the first picture of the Splash folder beside the program, shown
// for four seconds at start-up, with a box to hide it at later starts.
class Splash final : public QWidget
{
    Q_OBJECT

public:
    Splash(SettingsStore& settings, EventQueue& events, QString programFolder, QWidget* parent = nullptr);

    // Shows the splash, waits four seconds serving the event queue, and hides it again; returns at
    // once when the user turned it off or there is no picture. A picture that cannot be loaded
    // throws Failure.
    void SplashShow();
    // Waits, serving the event queue, until the seconds have passed.
    void Pause(double seconds);
    void Check1_Click();

    // The four border lines in twips: left, top, right, bottom.
    const std::array<QLine, 4>& borderLines() const { return m_lines; }
    // The path SplashShow takes the picture from ("Splash/" alone when the folder lists no file).
    QString picturePath() const;

    static QString showAgainKey() { return QStringLiteral("ShowAgain"); }

private:
    SettingsStore& m_settings;
    EventQueue& m_events;
    QString m_programFolder;
    QLabel* m_image;
    QCheckBox* m_check;
    QWidget* m_border;
    std::array<QLine, 4> m_lines{};
};
