#pragma once

#include "platform/skincontrol.h"

// A skin is a Qt style sheet file. Style sheets always reach a window's controls.
class QtSkinControl final : public SkinControl
{
public:
    void loadSkin(const QString& path, const QString& section) override;
    int optionFlags() const override { return m_flags; }
    void setOptionFlags(int flags) override { m_flags = flags; }
    void setSkinDialogs(bool on) override { m_skinDialogs = on; }
    void setEnabled(bool on) override { m_enabled = on; }
    void applyWindow(QObject* window) override;

private:
    QString m_styleSheet;
    int m_flags = 0;
    bool m_skinDialogs = false;
    bool m_enabled = false;
};
