#include "platform/qt/qtmessageboxes.h"

#include "product/product.h"

#include <QMessageBox>

void QtMessageBoxes::show(const QString& text, MessageIcon icon, const QString& caption)
{
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    caption.isEmpty() ? Product::title() : caption, QString(), QMessageBox::Ok, m_parent);
    // Texts carry addresses and page errors: never let them be taken for markup.
    box.setTextFormat(Qt::PlainText);
    // The texts keep their CR LF and lone CR line ends; a label breaks lines at LF only.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    box.exec();
}
