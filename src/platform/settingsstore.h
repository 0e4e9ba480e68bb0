#pragma once

#include <QString>

// The per-user settings store: string values by section and key, under the product's maker's
// name. Reads and writes return at once; a write is kept at once.
class SettingsStore
{
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    virtual QString value(const QString& section, const QString& key, const QString& defaultValue) = 0;
    virtual void setValue(const QString& section, const QString& key, const QString& value) = 0;
};
