#pragma once

#include <QString>
#include <QUrl>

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

// The product's own pages ship with it, in the samples folder beside the program: they load
// anywhere, also offline.
inline QString samplePage(const QString& programFolder, const QString& fileName)
{
    return QUrl::fromLocalFile(programFolder + QStringLiteral("/samples/") + fileName).toString(QUrl::FullyEncoded);
}

// What Quiltpage does: the home page, and the first sample.
inline QString homePage(const QString& programFolder)
{
    return samplePage(programFolder, QStringLiteral("quiltpage.html"));
}

// Appended by "Load Sample/Example Sites", in this order.
inline QString firstSampleAddress(const QString& programFolder)
{
    return homePage(programFolder);
}
inline QString secondSampleAddress(const QString& programFolder)
{
    return samplePage(programFolder, QStringLiteral("joining-pages.html"));
}

} // namespace Product
