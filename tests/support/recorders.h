#pragma once

#include "platform/eventqueue.h"
#include "platform/pointer.h"
#include "platform/progressdisplay.h"

#include <QList>
#include <QStringList>

#include <functional>

// Keeps every value it is given.
class RecordingProgress final : public ProgressDisplay
{
public:
    double value() const override { return values.isEmpty() ? 0 : values.last(); }
    void setValue(double value) override { values.append(value); }
    QList<double> values;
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

// Counts the waits and lets a test act inside them, as a user would while a run waits.
class ScriptedEventQueue final : public EventQueue
{
public:
    void yield() override;
    void waitForEvents(std::chrono::milliseconds atMost) override;
    int yields = 0;
    int waits = 0;
    std::function<void()> duringWait;
};
