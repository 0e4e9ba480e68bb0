#pragma once

#include "join/outputwriter.h"
#include "output/pdfprinting.h"
#include "platform/paper.h"

#include <QString>

#include <functional>
#include <memory>

class FileDialog;
class StepGuard;

// The kinds of file a join writes, numbered as the save dialog lists their types.
enum class OutputKind : int
{
    Html = 1,
    Pdf = 2,
    Epub = 3
};

// The save dialog's list of the types: "HTML (*.html)|*.html|PDF (*.pdf)|*.pdf|EPUB (*.epub)|*.epub|".
QString outputFilter();

// The kind of file a name asks for: the one its extension says (whatever its case), else the type
// chosen in the dialog (by its number).
OutputKind outputKindOf(const QString& path, int chosenType);

// Start Joining's steps 102 to 106: the save dialog opens with an empty name on the list of the
// types, HTML first; what the person confirms is the file, of the kind its name asks for. An empty
// path: no file was chosen.
struct OutputChoice
{
    QString path;
    OutputKind kind = OutputKind::Html;
};
OutputChoice askForOutput(FileDialog& dialog, StepGuard& guard);

// What the writers need besides the file: the printer and paper of a PDF (and whether its sheets are
// numbered), whether an EPUB's contents open its reading order, the language of a book whose first
// page names none, and how to keep the window alive while a long book is put together.
struct OutputServices
{
    PrinterFactory printer = {};
    Paper paper = Paper::A4;
    bool pageNumbers = true;
    bool contents = false;
    QString fallbackLanguage = {};
    std::function<void()> serveWindow = {};
};

// The writer of a kind of file.
std::unique_ptr<OutputWriter> makeWriter(OutputKind kind, const OutputServices& services);
