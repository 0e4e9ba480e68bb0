#pragma once

class ListItems;
class ListView;
class StepGuard;

// Removing and clearing the addresses of the URL list.
namespace UrlList {

// The Delete key (code 46, whatever modifiers are held) removes the selected item; other keys do
// nothing. Failures are skipped silently.
void removeSelectedOnKey(ListView& list, int keyCode);

// A double-click removes the item selected at that moment. Failures are skipped silently.
void removeSelected(ListView& list);

// Clear List: line 100 removes every item.
void clear(ListItems& list, StepGuard& guard);

} // namespace UrlList
