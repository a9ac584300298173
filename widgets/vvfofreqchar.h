#pragma once

#include <QColor>
#include <QPushButton>

// One digit cell of VVfoFreqWidget; the selected digit is drawn as a block.
class VVfoFreqChar : public QPushButton
{
    Q_OBJECT
public:
    explicit VVfoFreqChar(const QString& text, QWidget* parent = nullptr);

    bool selected = false;
    int textTop = 0;
    QColor textColor = QColor(0, 200, 50);
    QColor backColor = QColor(Qt::black);

signals:
    void sig_OnWheelEvent(QWheelEvent* event);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
