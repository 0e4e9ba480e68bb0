/*
 * Gives the fixed prompt and help text, and runs the add-one-address, sample-sites and help
 * actions as numbered steps of the StepGuard the caller passes in.
 */
#include "sources/urlsources.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "platform/inputboxes.h"
#include "platform/listitems.h"
#include "platform/messageboxes.h"
#include "product/product.h"

namespace UrlSources {

QString addPrompt()
{
    return QStringLiteral("Enter website address to add: ");
}

QString helpNote()
{
    return QStringLiteral("Get Links Within URL - This feature will discover other links within a web site by "
                          "looking at the HTML source code.");
}

void addOneAddress(ListItems& list, InputBoxes& input, StepGuard& guard)
{
    QString answer;
    // answer is captured by reference, so the steps after this one see what was typed.
    guard.run(Steps::AddOneUrl::Ask, [&] { answer = input.ask(addPrompt()); });
    // Only an empty answer ends the action; any other text, even spaces alone, is appended as
    // typed.
    if (guard.endsHandler(Steps::AddOneUrl::EndOnEmptyAnswer, [&] { return answer.isEmpty(); }))
        return;
    guard.run(Steps::AddOneUrl::Append, [&] { list.add(answer); });
}

void loadSampleSites(ListItems& list, const QString& programFolder, StepGuard& guard)
{
    guard.run(Steps::Samples::AppendFirst, [&] { list.add(Product::firstSampleAddress(programFolder)); });
    guard.run(Steps::Samples::AppendSecond, [&] { list.add(Product::secondSampleAddress(programFolder)); });
}

void showHelpNote(MessageBoxes& boxes, StepGuard& guard)
{
    guard.run(Steps::Help::ShowNote, [&] { boxes.show(helpNote()); });
}

} // namespace UrlSources
