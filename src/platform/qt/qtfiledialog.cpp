#include "platform/qt/qtfiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

void QtFileDialog::showOpen()
{
    QFileDialog dialog(m_parent, dialogTitle());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(flags() & AllowMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setNameFilters(filterEntries(filter()));
    if (!fileName().isEmpty())
        dialog.selectFile(fileName());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    if (chosen.size() == 1) {
        setFileName(QDir::toNativeSeparators(chosen.first()));
        return;
    }
    // Several files: the folder, then each name after a NUL, as the list import expects.
    QString result = QDir::toNativeSeparators(QFileInfo(chosen.first()).absolutePath());
    for (const QString& path : chosen)
        result += QChar(u'\0') + QFileInfo(path).fileName();
    setFileName(result);
}

void QtFileDialog::showSave()
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filterEntries(filter()));
    if (!fileName().isEmpty())
        dialog.selectFile(fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        setFileName(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}
