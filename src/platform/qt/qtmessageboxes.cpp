#include "platform/qt/qtmessageboxes.h"

#include "product/product.h"

#include <QMessageBox>

namespace {

int showBox(QMessageBox::Icon icon, const QString& text, const QString& caption, QMessageBox::StandardButtons buttons,
            QWidget* parent)
{
    QMessageBox box(icon, caption.isEmpty() ? Product::title() : caption, QString(), buttons, parent);
    // Texts carry addresses and page errors: never let them be taken for markup.
    box.setTextFormat(Qt::PlainText);
    // The texts keep their CR LF and lone CR line ends; a label breaks lines at LF only.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    return box.exec();
}

} // namespace

void QtMessageBoxes::show(const QString& text, MessageIcon icon, const QString& caption)
{
    showBox(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, text, caption,
            QMessageBox::Ok, m_parent);
}

bool QtMessageBoxes::ask(const QString& question, const QString& caption)
{
    return showBox(QMessageBox::Question, question, caption, QMessageBox::Yes | QMessageBox::No, m_parent) ==
           QMessageBox::Yes;
}
