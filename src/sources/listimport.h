#pragma once

#include <QString>
#include <QStringList>

class FileDialog;
class ListItems;
class MessageBoxes;
class PointerSurface;
class StepGuard;

namespace UrlSources {

QString listDialogTitle(); // "Load List(s) - Hold Ctrl to select multiple list files"
QString listDialogFilter();
constexpr int ListDialogFlags = 0x280201;

// The open dialog's file name split at every NUL: no parts after a cancel, the full path of one
// chosen file, or the folder followed by the names of several.
QStringList dialogParts(const QString& fileName);

// The path of one of several files chosen in folder: one separator between them; a root folder,
// which comes with its closing separator, gets no second one.
QString chosenFilePath(const QString& folder, const QString& name);

// Load URL(s) From Text File: asks for one or several list files and appends every line of each,
// file after file, to the end of the list, with the busy pointer shown while they are read.
void importListFiles(ListItems& list, FileDialog& dialog, PointerSurface& pointer, MessageBoxes& boxes,
                     StepGuard& guard);

} // namespace UrlSources
