/*
 * Turns the save dialog's answer into an output kind and makes the writer for it. askForOutput
 * runs each dialog step under the step guard, then picks the kind from the typed extension before
 * the chosen filter. makeWriter builds a PDF, EPUB or HTML writer from the shared services.
 */
#include "output/outputkinds.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "output/epubwriter.h"
#include "output/htmlwriter.h"
#include "output/pdfwriter.h"
#include "platform/filedialog.h"

#include <QFileInfo>

namespace Step = Steps::Join;

QString outputFilter()
{
    // Label and pattern pairs separated by bars, in the order that the filter index is read
    // against OutputKind's values.
    return QStringLiteral("HTML (*.html)|*.html|PDF (*.pdf)|*.pdf|EPUB (*.epub)|*.epub|");
}

OutputKind outputKindOf(const QString& path, int chosenType)
{
    // A name typed with its extension says what it is to be, whichever type the list shows.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"pdf")
        return OutputKind::Pdf;
    if (extension == u"epub")
        return OutputKind::Epub;
    if (extension == u"html" || extension == u"htm")
        return OutputKind::Html;
    // For example, "notes.txt" with the EPUB filter chosen becomes EPUB, and any unknown index
    // falls to HTML.
    return chosenType == int(OutputKind::Pdf)    ? OutputKind::Pdf
           : chosenType == int(OutputKind::Epub) ? OutputKind::Epub
                                                 : OutputKind::Html;
}

OutputChoice askForOutput(FileDialog& dialog, StepGuard& guard)
{
    OutputChoice choice;
    // The name is cleared first, so the dialog opens with no file name.
    guard.run(Step::PrepareSaveDialog, [&] { dialog.setFileName(QString()); });
    guard.run(Step::PrepareSaveDialog, [&] {
        dialog.setFilter(outputFilter());
        dialog.setFilterIndex(int(OutputKind::Html));
    });
    guard.run(Step::ShowSaveDialog, [&] { dialog.showSave(); });
    guard.run(Step::TakeFileName, [&] {
        choice.path = dialog.fileName();
        choice.kind = outputKindOf(choice.path, dialog.filterIndex());
    });
    return choice;
}

std::unique_ptr<OutputWriter> makeWriter(OutputKind kind, const OutputServices& services)
{
    switch (kind) {
    case OutputKind::Pdf:
        return std::make_unique<PdfWriter>(
            services.printer, PdfWriter::Options{.paper = services.paper == Paper::Letter
                                                              ? Printer::PrintOptions{8.5, 11.0}
                                                              : Printer::PrintOptions{210.0 / 25.4, 297.0 / 25.4},
                                                 .pageNumbers = services.pageNumbers,
                                                 .serveWindow = services.serveWindow});
    case OutputKind::Epub:
        // No identifier or date is given here, so EpubBook makes a new identifier and uses the
        // current time.
        return std::make_unique<EpubWriter>(EpubBook::Options{.contents = services.contents,
                                                              .fallbackLanguage = services.fallbackLanguage,
                                                              .meanwhile = services.serveWindow});
    case OutputKind::Html:
        break;
    }
    // HTML is also the writer for any kind outside the switch.
    return std::make_unique<HtmlWriter>();
}
