#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The large front-VFO readout: a row of flat buttons, one per decimal digit,
// and two points, placed absolutely on the parent. The tuning-step digit is
// inverted. Font, geometry and digits change only at redraw().
//
// `digitCount` digits make the readout's width (`totalWidth`), which the
// owner lays out by. A frequency with more digits than that (from 100 MHz up
// on an eight-digit readout) shows all its digits within the same width: the
// digits get narrower.
class VVFOFrequencyWidget : public QObject
{
    Q_OBJECT
public:
    VVFOFrequencyWidget(QObject* parent, int count);
    ~VVFOFrequencyWidget() override;

    void setFont(const QFont& font);
    void updateSize();
    void setFrequency(unsigned hz);
    void setTuneStep(int n);
    void redraw();
    void hide();
    void show();
    void raise();

    QList<QPushButton*> digits;   // index n shows the digit of 10^n
    QPointer<QLabel> mhzPoint;
    QPointer<QLabel> khzPoint;
    QFont digitFont;
    QString normalStyle;     // the look's digit sheet
    QString pointStyle;      // the look's separator sheet
    QString invertedStyle;
    int digitCount = 8;
    unsigned frequency = 0;
    int tuneStep = -1;
    int posX = 0;
    int posY = 0;
    int spacing = 0;
    int separatorWidth = 0;
    int digitWidth = 0;
    int digitHeight = 0;
    int totalWidth = 0;
    int totalHeight = 0;
    bool fontPending = false;
    bool geometryPending = true;
    bool hidden = false;

private:
    QPushButton* makeDigit();
    int shownDigits() const;
    QFont shownDigitFont(int shown, int width) const;
    int shownDigitWidth(int shown) const;

    QWidget* m_host = nullptr;
    int m_laidOutDigits = 0;   // digits of the last layout
};
