#pragma once

// The numbered steps of the guarded handlers: the line numbers that the error report names for a
// step that failed. They are part of what a user sees, so they stay as they are once given; a new
// step takes a number of its own between its neighbours.
namespace Steps {

// Add One URL.
namespace AddOneUrl {
enum : int
{
    Ask = 100,
    EndOnEmptyAnswer = 102,
    Append = 104,
};
}

// Load Sample/Example Sites.
namespace Samples {
enum : int
{
    AppendFirst = 100,
    AppendSecond = 102,
};
}

// Help.
namespace Help {
enum : int
{
    ShowNote = 100,
};
}

// Clear List.
namespace ClearList {
enum : int
{
    Clear = 100,
};
}

// Load URL(s) From Text File.
namespace ListImport {
enum : int
{
    ClearFileName = 100,
    SetFlags = 102,
    SetTitle = 104,
    SetFilter = 106,
    ShowOpenDialog = 108,
    SplitFileName = 110,
    ShowBusy = 112,
    TestOneFile = 114,
    TakeOnePath = 116,
    LoadOneFile = 118,
    TestSeveralFiles = 120,
    TakeNextPath = 128,
    LoadNextFile = 132,
    ShowDefault = 136,
};
}

// Get Links Within URL.
namespace LinksWithin {
enum : int
{
    Ask = 100,
    EndOnEmptyAnswer = 102,
    ChooseHowMuch = 103,
    ShowBusy = 104,
    ReadLinks = 106,
    AppendPages = 108,
    SayLeftOut = 110,
    ShowDefault = 112,
};
}

// Start Joining.
namespace Join {
enum : int
{
    TestListHoldsItems = 100,
    PrepareSaveDialog = 102,
    ShowSaveDialog = 104,
    TakeFileName = 106,
    EndWithoutFile = 108,
    OpenOutputFile = 109, // before the first page loads: the output can be written
    ShowBusy = 110,
    StartComposedPage = 112,
    CountItems = 126,
    SetProgress = 128,
    ReadItem = 130,
    RequestPage = 132,
    TestPageLoaded = 134,
    WaitForPage = 136,
    AppendPage = 138,
    TestPageStillLoaded = 140,
    WaitForPageAgain = 142,
    AskToSaveStopped = 143, // after the loop, when it was stopped (144 and 145 leave no number between)
    NextItem = 144,
    ShapePages = 145,
    WriteFile = 148,
    ShowDefault = 152,
    ResetProgress = 154,
    SayDone = 160,
    SayNoFiles = 162,
};
}

} // namespace Steps
