#pragma once

#include <QString>

class InputBoxes;
class ListItems;
class MessageBoxes;
class StepGuard;

// Typing one address, the sample addresses and the help note.
namespace UrlSources {

QString addPrompt(); // "Enter website address to add: "
QString helpNote();

// Add One URL: asks for one address (line 100), ends on an empty answer (102), appends it (104).
void addOneAddress(ListItems& list, InputBoxes& input, StepGuard& guard);

// Load Sample/Example Sites: appends the addresses of the two sample pages that ship beside the
// program (lines 100 and 102).
void loadSampleSites(ListItems& list, const QString& programFolder, StepGuard& guard);

// Help: shows the help note (line 100).
void showHelpNote(MessageBoxes& boxes, StepGuard& guard);

} // namespace UrlSources
