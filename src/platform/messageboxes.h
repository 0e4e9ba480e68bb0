#pragma once

#include <QString>

enum class MessageIcon
{
    None,
    Exclamation
};

// Modal message boxes. show() has one OK button and blocks until the user presses it or closes the
// box; both count the same. ask() puts a question with Yes and No, and is true for Yes; closing the
// box is No. A null or empty caption shows the application's title.
class MessageBoxes
{
public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    virtual ~MessageBoxes() = default;

    virtual void show(const QString& text, MessageIcon icon = MessageIcon::None, const QString& caption = {}) = 0;
    virtual bool ask(const QString& question, const QString& caption = {}) = 0;
};
