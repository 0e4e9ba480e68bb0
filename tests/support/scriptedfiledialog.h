#pragma once

#include "platform/filedialog.h"

#include <QList>
#include <QStringList>
#include <optional>

// Answers file dialogs from a queue: a file name, or nullopt for Cancel (fileName then stays as it
// was set), and the file type chosen from a queue of its own (the first when it is empty). Records
// the properties each dialog was shown with; a dialog beyond the queue fails the test.
class ScriptedFileDialog final : public FileDialog
{
public:
    struct Shown
    {
        bool save;
        QString fileName;
        int flags;
        QString title;
        QString filter;
    };

    void showOpen() override { answer(false); }
    void showSave() override { answer(true); }

    QList<std::optional<QString>> answers;
    QList<int> fileTypes;
    QList<Shown> shown;

private:
    void answer(bool save);
};
