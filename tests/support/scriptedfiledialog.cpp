/*
 * Records each open or save dialog, then applies the next queued file name and file type; an empty
 * answer queue fails the test and leaves the dialog untouched.
 */
#include "support/scriptedfiledialog.h"

#include <QTest>

void ScriptedFileDialog::answer(bool save)
{
    shown.append({save, fileName(), flags(), dialogTitle(), filter()});
    if (answers.isEmpty()) {
        QTest::qFail("A file dialog was shown that the test did not expect", __FILE__, __LINE__);
        return;
    }
    if (const std::optional<QString> chosen = answers.takeFirst())
        setFileName(*chosen);
    if (!fileTypes.isEmpty())
        setFilterIndex(fileTypes.takeFirst());
}
