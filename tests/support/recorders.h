#pragma once

#include "platform/eventqueue.h"
#include "platform/pointer.h"
#include "platform/progressdisplay.h"

#include <QList>
#include <QStringList>

#include <functional>

// Keeps every value and every text it is given.
class RecordingProgress final : public ProgressDisplay
{
public:
    double value() const override { return values.isEmpty() ? 0 : values.last(); }
    void setValue(double value) override { values.append(value); }
    void setText(const QString& text) override { texts.append(text); }
    QList<double> values;
    QStringList texts;
};

// Keeps every pointer value it is given.
class RecordingPointer final : public PointerSurface
{
public:
    int mousePointer() const override { return values.isEmpty() ? MousePointer::Default : values.last(); }
    void setMousePointer(int value) override { values.append(value); }
    void loadMouseIcon(const QString& path) override { iconPaths.append(path); }
    void clearMouseIcon() override { iconPaths.append(QString()); }
    QList<int> values;
    QStringList iconPaths;
};

// Counts the waits and lets a test act inside them, as a user would while a run waits. Its clock
// moves only as the test moves it, and by the whole of each wait: nothing ever comes early.
class ScriptedEventQueue final : public EventQueue
{
public:
    void yield() override;
    void waitForEvents(std::chrono::milliseconds atMost) override;
    std::chrono::steady_clock::time_point now() const override { return clock; }
    int yields = 0;
    int waits = 0;
    std::function<void()> duringWait;
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
};

#include "platform/settingsstore.h"
#include "platform/skincontrol.h"

#include <QObject>

#include <QHash>

// Settings kept in memory.
class MemorySettings final : public SettingsStore
{
public:
    QString value(const QString& section, const QString& key, const QString& defaultValue) override
    {
        return values.value(section + u'/' + key, defaultValue);
    }
    void setValue(const QString& section, const QString& key, const QString& value) override
    {
        values.insert(section + u'/' + key, value);
        writes.append(value);
    }
    QHash<QString, QString> values;
    QStringList writes;
};

// Records the skin control's calls in order, as text.
class RecordingSkin final : public SkinControl
{
public:
    void loadSkin(const QString& path, const QString& section) override
    {
        calls.append(QStringLiteral("load %1 \"%2\"").arg(path, section));
    }
    int optionFlags() const override { return flags; }
    void setOptionFlags(int value) override
    {
        flags = value;
        calls.append(QStringLiteral("options %1").arg(value));
    }
    void setSkinDialogs(bool on) override { calls.append(QStringLiteral("dialogs %1").arg(on)); }
    void setEnabled(bool on) override { calls.append(QStringLiteral("enabled %1").arg(on)); }
    void applyWindow(QObject* window) override { calls.append(QStringLiteral("apply ") + window->objectName()); }
    int flags = 0x40;
    QStringList calls;
};
