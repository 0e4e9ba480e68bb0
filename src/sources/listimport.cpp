#include "sources/listimport.h"

#include "guard/stepguard.h"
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
    return fileName.isEmpty() ? QStringList() : fileName.split(QChar(u'\0'));
}

QString chosenFilePath(const QString& folder, const QString& name)
{
    const QString separator = QDir::separator();
    QString path = folder + separator + name;
    // A drive's root ("C:\") comes with its closing separator; a network path's leading pair stays.
    path.replace(QLatin1Char(':') + separator + separator, QLatin1Char(':') + separator);
#ifndef Q_OS_WIN
    if (folder == separator)
        path.remove(0, 1);
#endif
    return path;
}

void importListFiles(ListItems& list, FileDialog& dialog, PointerSurface& pointer, MessageBoxes& boxes,
                     StepGuard& guard)
{
    QStringList parts;
    guard.run(100, [&] { dialog.setFileName(QString()); });
    guard.run(102, [&] { dialog.setFlags(ListDialogFlags); });
    guard.run(104, [&] { dialog.setDialogTitle(listDialogTitle()); });
    guard.run(106, [&] { dialog.setFilter(listDialogFilter()); });
    guard.run(108, [&] { dialog.showOpen(); });
    guard.run(110, [&] { parts = dialogParts(dialog.fileName()); });
    guard.run(112, [&] { pointer.setMousePointer(MousePointer::Busy); });
    if (guard.holds(114, [&] { return parts.size() == 1; })) {
        QString path;
        guard.run(116, [&] { path = parts.at(0); });
        guard.run(118, [&] { Main::LoadListFile(list, path, boxes); });
    } else if (guard.holds(120, [&] { return parts.size() > 1; })) {
        for (qsizetype i = 1; i < parts.size(); ++i) {
            QString path;
            guard.run(128, [&] { path = chosenFilePath(parts.at(0), parts.at(i)); });
            guard.run(132, [&] { Main::LoadListFile(list, path, boxes); });
        }
    }
    guard.run(136, [&] { pointer.setMousePointer(MousePointer::Default); });
}

} // namespace UrlSources
