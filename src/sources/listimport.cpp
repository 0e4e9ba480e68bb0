/*
 * Runs the list-import command as a chain of guarded steps: it prepares and shows the open dialog,
 * splits the returned name at NUL characters, and passes either the one chosen path or each
 * folder-plus-name path to Main::LoadListFile, with the busy pointer shown from before the first
 * load until after the last.
 */
#include "sources/listimport.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "platform/filedialog.h"
#include "platform/pointer.h"
#include "sources/listfile.h"

#include <QDir>

namespace UrlSources {

QString listDialogTitle()
{
    return QStringLiteral("Load List(s) - Hold Ctrl to select multiple list files");
}

QString listDialogFilter()
{
    return QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");
}

QStringList dialogParts(const QString& fileName)
{
    // An empty name, as after a cancel, gives no parts rather than one empty part, so neither
    // branch of importListFiles loads anything; one file gives one full path, several give the
    // folder followed by each name.
    return fileName.isEmpty() ? QStringList() : fileName.split(QChar(u'\0'));
}

QString chosenFilePath(const QString& folder, const QString& name)
{
    const QString separator = QDir::separator();
    QString path = folder + separator + name;
    // A drive's root ("C:\") comes with its closing separator; a network path's leading pair stays.
    path.replace(QLatin1Char(':') + separator + separator, QLatin1Char(':') + separator);
#ifndef Q_OS_WIN
    // Elsewhere a root folder "/" joined with "/" gives "//name"; dropping the first character
    // leaves "/name".
    if (folder == separator)
        path.remove(0, 1);
#endif
    return path;
}

void importListFiles(ListItems& list, FileDialog& dialog, PointerSurface& pointer, MessageBoxes& boxes,
                     StepGuard& guard)
{
    QStringList parts;
    // Clearing the name first means a cancelled dialog leaves it empty, so dialogParts returns no
    // parts.
    guard.run(Steps::ListImport::ClearFileName, [&] { dialog.setFileName(QString()); });
    guard.run(Steps::ListImport::SetFlags, [&] { dialog.setFlags(ListDialogFlags); });
    guard.run(Steps::ListImport::SetTitle, [&] { dialog.setDialogTitle(listDialogTitle()); });
    guard.run(Steps::ListImport::SetFilter, [&] { dialog.setFilter(listDialogFilter()); });
    guard.run(Steps::ListImport::ShowOpenDialog, [&] { dialog.showOpen(); });
    guard.run(Steps::ListImport::SplitFileName, [&] { parts = dialogParts(dialog.fileName()); });
    guard.run(Steps::ListImport::ShowBusy, [&] { pointer.setMousePointer(MousePointer::Busy); });
    // One part is a full path; several are the folder then names, so the loop starts at 1 and
    // joins each name to parts[0]. With zero parts both branches are skipped.
    if (guard.holds(Steps::ListImport::TestOneFile, [&] { return parts.size() == 1; })) {
        QString path;
        guard.run(Steps::ListImport::TakeOnePath, [&] { path = parts.at(0); });
        guard.run(Steps::ListImport::LoadOneFile, [&] { Main::LoadListFile(list, path, boxes); });
    } else if (guard.holds(Steps::ListImport::TestSeveralFiles, [&] { return parts.size() > 1; })) {
        for (qsizetype i = 1; i < parts.size(); ++i) {
            QString path;
            guard.run(Steps::ListImport::TakeNextPath, [&] { path = chosenFilePath(parts.at(0), parts.at(i)); });
            guard.run(Steps::ListImport::LoadNextFile, [&] { Main::LoadListFile(list, path, boxes); });
        }
    }
    // Reached on every path through the function, including a cancelled dialog, so the busy
    // pointer never stays on.
    guard.run(Steps::ListImport::ShowDefault, [&] { pointer.setMousePointer(MousePointer::Default); });
}

} // namespace UrlSources
