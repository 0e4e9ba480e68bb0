#include "platform/qt/qtfiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

// An open dialog that, like the classic one asked for no "file must exist", gives back a typed name
// of a missing file unchanged: the caller then says "File not found". Qt's own dialog would refuse
// it in a dialog of its own, and a native one cannot be told otherwise.
class OpenDialog final : public QFileDialog
{
public:
    OpenDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title)
    {
        setOption(QFileDialog::DontUseNativeDialog);
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const bool missing =
            std::any_of(chosen.cbegin(), chosen.cend(), [](const QString& path) { return !QFileInfo::exists(path); });
        if (missing)
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

} // namespace

void QtFileDialog::showOpen()
{
    OpenDialog dialog(m_parent, dialogTitle());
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
    const QStringList types = filterEntries(filter());
    dialog.setNameFilters(types);
    if (filterIndex() >= 1 && filterIndex() <= types.size())
        dialog.selectNameFilter(types.at(filterIndex() - 1));
    if (!fileName().isEmpty())
        dialog.selectFile(fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    setFileName(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    setFilterIndex(static_cast<int>(types.indexOf(dialog.selectedNameFilter())) + 1);
}
