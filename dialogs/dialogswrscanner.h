#pragma once

#include "vpanel.h"

#include <QStringList>

#include <cstdint>

namespace QtCharts {
class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// SWR sweep: transmits at 1 W, steps the front VFO over 51 points around
// its frequency and draws one SWR reading per point. It advances only on
// readings, which arrive only while the radio transmits, so it pauses by
// itself when transmission stops.
class DialogSwrScanner : public VPanel
{
    Q_OBJECT
public:
    enum : int { PointSpan = 50, LowestHz = 1500000, HighestHz = 54000000 };

    DialogSwrScanner(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h);
    ~DialogSwrScanner() override;

    int exec() override;
    // What exec does before running modally (tests drive the sweep without
    // the modal loop).
    void prepare();

    bool running() const { return m_running; }
    int pointIndex() const { return m_index; }
    int step() const { return m_step; }
    int centre() const { return m_centre; }
    QtCharts::QLineSeries* curve() const { return m_curve; }
    QtCharts::QLineSeries* indicator() const { return m_indicator; }
    QStringList axisLabels() const;
    // Whether any point of the sweep lies within the transmit range.
    bool sweepPossible() const;

signals:
    void sig_postTRX(uint8_t trx);
    void sig_nextPoint();

public slots:
    void slot_commUpdateSWR(float swr);
    void slot_pushButtonClicked(bool flag) override;

private:
    void startUp(const QRect& area);
    void buildChart(const QRect& area);
    void buildFrequencyAxis();
    void updateButtons();
    int pointFrequency(int index) const { return m_centre + m_step * (index - PointSpan / 2); }

    int m_state = 0;
    int m_centre = 14270000;
    int m_savedFreq = 0;
    float m_savedPower = 0;
    bool m_running = false;
    bool m_restart = true;
    bool m_started = false;
    QtCharts::QChartView* m_view = nullptr;
    QtCharts::QLineSeries* m_curve = nullptr;
    QtCharts::QLineSeries* m_indicator = nullptr;
    QtCharts::QCategoryAxis* m_axisX = nullptr;
    QtCharts::QValueAxis* m_axisY = nullptr;
    int m_tickCount = 11;
    int m_step = 1000;
    int m_index = 0;
    int m_settle = 0;
    QString m_template;
};
