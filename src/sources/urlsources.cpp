#include "sources/urlsources.h"

#include "guard/stepguard.h"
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
    guard.run(100, [&] { answer = input.ask(addPrompt()); });
    if (guard.endsHandler(102, [&] { return answer.isEmpty(); }))
        return;
    guard.run(104, [&] { list.add(answer); });
}

void loadSampleSites(ListItems& list, const QString& programFolder, StepGuard& guard)
{
    guard.run(100, [&] { list.add(Product::firstSampleAddress(programFolder)); });
    guard.run(102, [&] { list.add(Product::secondSampleAddress(programFolder)); });
}

void showHelpNote(MessageBoxes& boxes, StepGuard& guard)
{
    guard.run(100, [&] { boxes.show(helpNote()); });
}

} // namespace UrlSources
