#pragma once

#include "platform/settingsstore.h"

// The settings store as an INI file of the user's configuration folder.
class QtSettingsStore final : public SettingsStore
{
public:
    QString value(const QString& section, const QString& key, const QString& defaultValue) override;
    void setValue(const QString& section, const QString& key, const QString& value) override;
};
