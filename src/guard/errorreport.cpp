/*
 * Builds the error report text for a failed guarded step, and a StepGuard whose reporter shows
 * that text in an exclamation box titled by caption().
 */
#include "guard/errorreport.h"

#include "platform/messageboxes.h"
#include "product/product.h"

namespace ErrorReport {

QString caption()
{
    return QStringLiteral("Application Error");
}

QString locationText(const QString& handlerName)
{
    // The project name and its date stand glued together on purpose: support reads reports by it.
    return QStringLiteral("in Quiltwork11/7/2013.Form1.") + handlerName + QLatin1Char(' ');
}

QString text(const QString& handlerName, int line, const QString& description)
{
    return description + QStringLiteral("\r\n") + locationText(handlerName) + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + Product::supportEmail();
}

StepGuard guardFor(const QString& handlerName, MessageBoxes& boxes)
{
    // handlerName is copied into the reporter but boxes is held by reference, so boxes must
    // outlive the guard.
    return StepGuard([handlerName, &boxes](int line, const QString& description) {
        boxes.show(text(handlerName, line, description), MessageIcon::Exclamation, caption());
    });
}

} // namespace ErrorReport
