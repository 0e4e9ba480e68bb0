#pragma once

#include "platform/browserview.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// A browser view that serves scripted pages. Its document is the last page navigated to; markup
// inserted at the body's end is kept in order and shows in the root element's markup. Any call can
// be made to fail: failNext[call] throws once with that description.
class FakeBrowser final : public BrowserView
{
public:
    struct Page
    {
        QString body;
        int pollsUntilComplete = 0;  // readyState() calls that report "loading" first
        QString loadError;           // when set, reading the body fails with it
        bool neverCompletes = false; // until stop()
    };

    void navigate(const QString& address) override;
    int readyState() override;
    void stop() override;
    QString bodyInnerHtml() override;
    void insertAtBodyEnd(const QString& markup) override;
    QString documentOuterHtml() override;

    QHash<QString, Page> pages;
    QHash<QString, QString> failNext; // call name -> description
    // Called at the start of every call with the call's name, before any scripted failure.
    std::function<void(const QString& call)> onCall;

    QStringList calls;       // every call's name, in order
    QStringList navigations; // addresses navigated to, in order
    QStringList insertedMarkup() const { return m_inserted; }
    QString current() const { return m_current; }

private:
    void enter(const QString& call);

    QString m_current;
    int m_polls = 0;
    bool m_stopped = false;
    QStringList m_inserted;
};
