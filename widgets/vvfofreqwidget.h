#pragma once

#include "vvfofreqchar.h"

#include <QHBoxLayout>
#include <QList>
#include <QWidget>

// Ten-digit frequency display laid out in a row, 1 GHz down to 1 Hz, with the
// three lowest digits smaller and leading digits hidden below 10 MHz,
// 100 MHz and 1 GHz. Updates at once on every setter.
class VVfoFreqWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VVfoFreqWidget(QWidget* parent = nullptr);

    void setFrequency(qint64 hz);
    void setSelectedDigit(int power);
    void setLowerDigitsScale(double scale);
    void updateSize();
    void updateDigits();

    QList<VVfoFreqChar*> digits;   // index 0 is the 1 GHz digit, 9 the 1 Hz digit
    VVfoFreqChar* mhzPoint = nullptr;
    VVfoFreqChar* khzPoint = nullptr;
    QHBoxLayout* layout = nullptr;
    qint64 frequency = 0;
    int selectedDigit = -1;
    double lowerDigitsScale = 0.65;

signals:
    void sig_OnDigitClicked(int digi);
    void sig_OnWheelEvent(QWheelEvent* event);

public slots:
    void slot_DigitClicked();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
