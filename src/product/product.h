#pragma once

#include <QString>

// Everything that names the product or its maker lives here, so that a new address or title is
// changed in one place.
namespace Product {

inline QString title()
{
    return QStringLiteral("Quiltpage");
}

// The settings store's application and section names.
inline QString settingsOrganization()
{
    return QStringLiteral("Tarnwick");
}
inline QString settingsSection()
{
    return QStringLiteral("Quiltpage");
}

inline QString supportEmail()
{
    return QStringLiteral("support@tarnwick-software.example");
}
inline QString homePage()
{
    return QStringLiteral("http://www.tarnwick-software.example/");
}

// Appended by "Load Sample/Example Sites", in this order.
inline QString firstSampleAddress()
{
    return QStringLiteral("http://www.tarnwick-software.example/quiltpage/");
}
inline QString secondSampleAddress()
{
    return QStringLiteral("http://www.tarnwick-software.example/downloads/");
}

} // namespace Product
