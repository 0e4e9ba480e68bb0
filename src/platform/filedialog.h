#pragma once

#include <QString>

// The open and save file dialogs. The caller sets the properties, shows the dialog (modal,
// blocking) and reads fileName back, and after the save dialog filterIndex, the file type chosen
// (from 1, in the order of filter). Cancelling leaves fileName as it was set.
//
// After showOpen() with several files chosen, fileName holds the folder, then for each file a NUL
// character and the file's name. filter takes the "Description|pattern|Description|pattern|" form.
class FileDialog
{
public:
    // Flags of the open dialog.
    static constexpr int ReadOnlyTicked = 0x1;
    static constexpr int AllowMultipleSelection = 0x200;
    static constexpr int ExplorerStyle = 0x80000;
    static constexpr int LongNames = 0x200000;

    FileDialog() = default;
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;
    virtual ~FileDialog() = default;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    QString dialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString& title) { m_dialogTitle = title; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }

    // Uses fileName, flags, dialogTitle and filter.
    virtual void showOpen() = 0;
    // Uses fileName, filter and filterIndex only: the open dialog's title and options never carry
    // over.
    virtual void showSave() = 0;

    // The filter as "Description (pattern)" entries, one per pair.
    static QStringList filterEntries(const QString& filter);

private:
    QString m_fileName;
    int m_flags = 0;
    QString m_dialogTitle;
    QString m_filter;
    int m_filterIndex = 1;
};
