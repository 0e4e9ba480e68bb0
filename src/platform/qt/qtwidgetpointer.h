#pragma once

#include "platform/pointer.h"

#include <QCursor>
#include <optional>

class QWidget;

// The pointer of one widget, as its cursor.
class QtWidgetPointer final : public PointerSurface
{
public:
    explicit QtWidgetPointer(QWidget* widget) : m_widget(widget) {}

    int mousePointer() const override { return m_value; }
    void setMousePointer(int value) override;
    void loadMouseIcon(const QString& path) override;
    void clearMouseIcon() override;

    bool hasMouseIcon() const { return m_icon.has_value(); }

    // A .cur file's own hot spot (x, y); none for other files.
    static std::optional<QPoint> cursorHotSpot(const QString& path);

private:
    void apply();

    QWidget* m_widget;
    int m_value = MousePointer::Default;
    std::optional<QCursor> m_icon;
};
