/*
 * removeSelectedOnKey filters by key code and hands on to removeSelected, whose one step runs in a
 * local StepGuard; clear runs under the caller's guard, with its numbered step.
 */
#include "urllist/urllist.h"

#include "guard/stepguard.h"
#include "guard/steps.h"
#include "platform/listview.h"

namespace UrlList {

namespace {
constexpr int DeleteKey = 46;
}

void removeSelectedOnKey(ListView& list, int keyCode)
{
    if (keyCode != DeleteKey)
        return;
    removeSelected(list);
}

void removeSelected(ListView& list)
{
    StepGuard silently;
    silently.run(0, [&] { list.remove(list.selectedIndex()); });
}

void clear(ListItems& list, StepGuard& guard)
{
    guard.run(Steps::ClearList::Clear, [&] { list.clear(); });
}

} // namespace UrlList
