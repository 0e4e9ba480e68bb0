/*
 * Both methods build a modal QInputDialog over m_parent with the product's title as caption and
 * block in exec() until the user closes it. ask() returns the typed text, and choose() returns the
 * position of the picked entry.
 */
#include "platform/qt/qtinputboxes.h"

#include "product/product.h"

#include <QInputDialog>

QString QtInputBoxes::ask(const QString& prompt)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(Product::title());
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.resize(420, dialog.sizeHint().height());
    // A cancelled box gives an empty string, which the caller cannot tell apart from accepted
    // empty input.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

int QtInputBoxes::choose(const QString& prompt, const QStringList& choices)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(Product::title());
    dialog.setLabelText(prompt);
    dialog.setComboBoxItems(choices);
    dialog.setComboBoxEditable(false);
    dialog.resize(520, dialog.sizeHint().height());
    // The index counts from 0 (the third choice gives 2), and -1 means the box was cancelled.
    return dialog.exec() == QDialog::Accepted ? static_cast<int>(choices.indexOf(dialog.textValue())) : -1;
}
