/*
 * Loads a style sheet file as text and applies it when a window is handed over. The
 * application-wide or per-widget setting is chosen at each applyWindow() call.
 */
#include "platform/qt/qtskincontrol.h"

#include "platform/failure.h"

#include <QApplication>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

void QtSkinControl::loadSkin(const QString& path, const QString&)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(Failure::PathAccess, QStringLiteral("Cannot read the skin %1: %2").arg(path, file.errorString()));
    // The file is read as UTF-8, and the section argument is not used.
    m_styleSheet = QStringDecoder(QStringDecoder::Utf8)(file.readAll());
}

void QtSkinControl::applyWindow(QObject* window)
{
    auto* widget = qobject_cast<QWidget*>(window);
    // A non-widget window, or a control that has not been enabled, leaves styling unchanged.
    if (!widget || !m_enabled)
        return;
    // Set on qApp, the sheet reaches every widget, dialogs included. Set on the widget, it reaches
    // only that widget and its children.
    if (m_skinDialogs)
        qApp->setStyleSheet(m_styleSheet);
    else
        widget->setStyleSheet(m_styleSheet);
}
