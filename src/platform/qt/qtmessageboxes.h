/*
 * Shows notices and yes/no questions as QMessageBox over m_parent. setParent() can change the
 * owner window after construction.
 */
#pragma once

#include "platform/messageboxes.h"

class QWidget;

// Message boxes as QMessageBox, modal to a parent window.
class QtMessageBoxes final : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void show(const QString& text, MessageIcon icon, const QString& caption) override;
    bool ask(const QString& question, const QString& caption) override;

private:
    QWidget* m_parent;
};
