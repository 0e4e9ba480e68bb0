#pragma once

#include "platform/loadingview.h"

class DocumentCalls;
class Navigation;
class ReceivedResources;

// Reads a loading view's document for the join, through the page script that takes its markup (see
// LoadingView::read()) and the one that lists its links, running in our script world: nothing the
// page's own scripts can see changes.
class PageReader
{
public:
    PageReader(DocumentCalls& calls, const ReceivedResources& pictures, const Navigation& navigation)
        : m_calls(calls), m_received(pictures), m_navigation(navigation)
    {
    }

    PageRead read(const LoadingView::ReadOptions& options, const QString& frameId);
    LoadingView::PageLinks links();
    QStringList missingPages(const QStringList& addresses);
    QByteArray fetch(const QString& address);
    QStringList unchangedPages(const QList<LoadingView::KnownPage>& pages, int atOnce);
    QString challenge();

private:
    // The page's styles, their fonts (and with pictures, their pictures) put in.
    PageStyles readStyles(const LoadingView::PictureInlining* pictures, const QString& frameId);

    DocumentCalls& m_calls;
    const ReceivedResources& m_received;
    const Navigation& m_navigation;
};
