#pragma once

#include <QString>

class QObject;

// The control that gives a window its skinned look. Calls return at once; loadSkin() throws
// Failure when the skin file cannot be read.
class SkinControl
{
public:
    // Option flag: the window's controls take the skin with the window.
    static constexpr int SkinControls = 0x1;

    SkinControl() = default;
    SkinControl(const SkinControl&) = delete;
    SkinControl& operator=(const SkinControl&) = delete;
    virtual ~SkinControl() = default;

    virtual void loadSkin(const QString& path, const QString& section) = 0;
    virtual int optionFlags() const = 0;
    virtual void setOptionFlags(int flags) = 0;
    // Dialogs and message boxes take the skin too.
    virtual void setSkinDialogs(bool on) = 0;
    // Nothing is skinned until the control is enabled.
    virtual void setEnabled(bool on) = 0;
    virtual void applyWindow(QObject* window) = 0;
};
