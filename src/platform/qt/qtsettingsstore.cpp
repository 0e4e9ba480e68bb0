/*
 * Reads and writes string settings in a per-user INI file named for the product's organization.
 * Each call opens its own QSettings, so no state is held between calls.
 */
#include "platform/qt/qtsettingsstore.h"

#include "product/product.h"

#include <QSettings>

QString QtSettingsStore::value(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Product::settingsOrganization());
    // The key "section/key" puts the entry under the INI group named by section.
    return settings.value(section + QLatin1Char('/') + key, defaultValue).toString();
}

void QtSettingsStore::setValue(const QString& section, const QString& key, const QString& value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Product::settingsOrganization());
    settings.setValue(section + QLatin1Char('/') + key, value);
    // sync() writes the file before returning, so the value is kept even if the program ends right
    // after.
    settings.sync();
}
