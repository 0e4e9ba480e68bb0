#pragma once

#include "platform/inputboxes.h"
#include "platform/messageboxes.h"

#include <QList>
#include <QStringList>

#include <functional>

// Records every box shown, with the caption it showed (the application's title when none was
// given); a question is answered from a queue, and one beyond it fails the test. A hook may act
// while the box is "open", as a user would.
class ScriptedMessageBoxes final : public MessageBoxes
{
public:
    struct Shown
    {
        QString text;
        MessageIcon icon;
        QString caption;
    };

    void show(const QString& text, MessageIcon icon, const QString& caption) override;
    bool ask(const QString& question, const QString& caption) override;

    QList<Shown> shown;
    QList<bool> answers;
    std::function<void(const Shown&)> whileShown;

    QStringList texts() const;
};

// Answers input boxes from a queue; a box beyond the queue fails the test.
class ScriptedInputBoxes final : public InputBoxes
{
public:
    QString ask(const QString& prompt) override;
    // The next of choices (the first choice when none is queued).
    int choose(const QString& prompt, const QStringList& choices) override;

    QStringList answers;
    QList<int> choices;
    QStringList prompts;
};
