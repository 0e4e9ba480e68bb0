#pragma once

#include <QString>
#include <QStringList>

// Modal input boxes with an empty entry field and the application's title as caption. ask() blocks
// until the user confirms (the text as typed) or cancels or closes the box (an empty string);
// choose() shows choices instead of the field, the first chosen at the start, and gives the index of
// the one confirmed, or -1.
class InputBoxes
{
public:
    InputBoxes() = default;
    InputBoxes(const InputBoxes&) = delete;
    InputBoxes& operator=(const InputBoxes&) = delete;
    virtual ~InputBoxes() = default;

    virtual QString ask(const QString& prompt) = 0;
    virtual int choose(const QString& prompt, const QStringList& choices) = 0;
};
