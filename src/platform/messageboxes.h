#pragma once

#include <QString>

enum class MessageIcon
{
    None,
    Exclamation
};

// Modal message boxes with one OK button. show() blocks until the user presses OK or closes the
// box; both count the same. A null or empty caption shows the application's title.
class MessageBoxes
{
public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    virtual ~MessageBoxes() = default;

    virtual void show(const QString& text, MessageIcon icon = MessageIcon::None, const QString& caption = {}) = 0;
};
