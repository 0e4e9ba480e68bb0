#pragma once

#include <QString>

// Values of a window's or control's MousePointer property.
namespace MousePointer {
constexpr int Default = 0;
constexpr int Arrow = 1;
constexpr int Busy = 11;
constexpr int Custom = 99; // the picture loaded as the mouse icon; the default pointer while there is none
} // namespace MousePointer

// The pointer shown over one window or control. Never blocks.
class PointerSurface
{
public:
    PointerSurface() = default;
    PointerSurface(const PointerSurface&) = delete;
    PointerSurface& operator=(const PointerSurface&) = delete;
    virtual ~PointerSurface() = default;

    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int value) = 0;
    // Loads a cursor or icon file as the picture of the custom pointer. A .cur file keeps its own
    // hot spot. Throws Failure when the file cannot be read as a picture; the icon is then unchanged.
    virtual void loadMouseIcon(const QString& path) = 0;
    virtual void clearMouseIcon() = 0;
};

// Shows a pointer unless a long operation shows the busy one, which nothing but that operation replaces.
inline void showPointerUnlessBusy(PointerSurface& surface, int value)
{
    if (surface.mousePointer() != MousePointer::Busy)
        surface.setMousePointer(value);
}
