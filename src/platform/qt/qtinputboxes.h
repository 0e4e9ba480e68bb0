#pragma once

#include "platform/inputboxes.h"

class QWidget;

// Input boxes as QInputDialog, with the application's title as caption.
class QtInputBoxes final : public InputBoxes
{
public:
    explicit QtInputBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    QString ask(const QString& prompt) override;
    int choose(const QString& prompt, const QStringList& choices) override;

private:
    QWidget* m_parent;
};
