#pragma once

#include <QPixmap>
#include <QPushButton>

// A push button that shows its picture above its caption, the caption wrapped to the button's width.
class PictureButton final : public QPushButton
{
    Q_OBJECT

public:
    PictureButton(const QPixmap& picture, const QString& text, QWidget* parent = nullptr);

    // Our own arrow pictures for Move Up (up = true) and Move Down.
    static QPixmap arrow(bool up, int size, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
