#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QStringList>

class QLabel;

// Level bar built from stock widgets on the parent: a segmented progress bar,
// a slider whose thin handle marks the held peak, and a label with a pixmap
// of tick marks and texts. Passive: the peak advances once per replot().
class VBarMeter : public QObject
{
    Q_OBJECT
public:
    VBarMeter(QObject* parent, int x, int y, int w, int h);
    ~VBarMeter() override;

    void setValue(int v);
    void replot();
    void setTicks(QList<float>& fractions);
    void setTickString(QStringList& strings);
    void setTickColor(QList<uint>& colors);
    // Draws the tick strip again (after a change of ticks or texts; replot
    // draws it only the first time).
    void redrawTicks();
    void setBarProps(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                     const QString& a5, const QString& a6, const QString& a7);
    void setPeakProps(const QString& color, const QString& width, const QString& margin);
    void updateDispMode();
    void hide();
    void show();
    // The same range on the bar and on its peak marker.
    void setRange(int min, int max);
    // Raises the bar and the peak marker over their siblings.
    void raise();

    QPointer<QProgressBar> bar;
    QPointer<QSlider> peakMarker;
    QPointer<QLabel> tickLabel;
    QFont tickFont;
    QList<float> ticks;
    QList<uint> tickColors;
    QStringList tickStrings;
    int value = 0;
    int peak = 0;
    int peakHold = 20;
    int peakHoldLeft = 0;
    float peakDecay = 0.1f;
    int tickWidth = 2;
    int displayMode = 0;
    QString barStyle;
    QString peakStyle;
    bool hidden = false;

private:
    void drawTicks();
    void applyDefaultBarStyle();
};
