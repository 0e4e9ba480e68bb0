#pragma once

#include <QString>

// Modal input boxes with an empty entry field and the application's title as caption. ask() blocks
// until the user confirms (the text as typed) or cancels or closes the box (an empty string).
class InputBoxes
{
public:
    InputBoxes() = default;
    InputBoxes(const InputBoxes&) = delete;
    InputBoxes& operator=(const InputBoxes&) = delete;
    virtual ~InputBoxes() = default;

    virtual QString ask(const QString& prompt) = 0;
};
