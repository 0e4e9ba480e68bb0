#pragma once

#include "platform/filedialog.h"

class QWidget;

// The open and save dialogs as QFileDialog.
class QtFileDialog final : public FileDialog
{
public:
    explicit QtFileDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void showOpen() override;
    void showSave() override;

private:
    QWidget* m_parent;
};
