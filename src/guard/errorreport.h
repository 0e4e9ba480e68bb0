#pragma once

#include "guard/stepguard.h"

#include <QString>

class MessageBoxes;

// The error report of the guarded handlers of Form1: one box that names the failure, the handler
// and the line of the failing step, and asks for a screenshot.
namespace ErrorReport {

QString caption(); // "Application Error"

// "in Quiltwork11/7/2013.Form1.<handler> "
QString locationText(const QString& handlerName);

// description CR LF location "at line " line CR CR "Please email screenshot of this message to " address
QString text(const QString& handlerName, int line, const QString& description);

// A guard whose failures show the report in a box with the exclamation icon.
StepGuard guardFor(const QString& handlerName, MessageBoxes& boxes);

} // namespace ErrorReport
