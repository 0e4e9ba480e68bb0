#pragma once

#include "platform/loadingview.h"

class DocumentCalls;
class Navigation;
class PictureCapture;

// Reads a loading view's document for the join, through the page script that takes its markup (see
// LoadingView::read()) and the one that lists its links, running in our script world: nothing the
// page's own scripts can see changes.
class PageReader
{
public:
    PageReader(DocumentCalls& calls, const PictureCapture& pictures, const Navigation& navigation)
        : m_calls(calls), m_pictures(pictures), m_navigation(navigation)
    {
    }

    PageRead read(const LoadingView::ReadOptions& options, const QString& frameId);
    LoadingView::PageLinks links();

private:
    DocumentCalls& m_calls;
    const PictureCapture& m_pictures;
    const Navigation& m_navigation;
};
