#pragma once

#include "vairguard.h"
#include "vpanel.h"

#include <QStringList>
#include <QVector>

#include <cstdint>

namespace QtCharts {
class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// SWR sweep: transmits at 1 W, tunes the board over 51 points around the
// front VFO's frequency and draws one SWR reading per point. Each point is
// one retune (sig_tunePoint) and waits until the link says the board took
// that frequency (slot_pointTuned) before readings count, so at most one
// retune is on its way and no reading of the previous point is drawn. The
// store's VFO keeps the operator's frequency; the window puts the board
// back on it when the sweep stops. Readings arrive only while the radio
// transmits, so the sweep pauses by itself when transmission stops.
class DialogSwrScanner : public VPanel
{
    Q_OBJECT
public:
    enum : int { PointSpan = 50, LowestHz = 1500000, HighestHz = 54000000 };
    // Readings that may pass while a retune is unconfirmed before it is sent
    // again (a write the link lost while the board was away).
    enum : int { ReadingsPerRetuneTry = 30 };

    DialogSwrScanner(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h);
    ~DialogSwrScanner() override;

    int exec() override;
    // What exec does before running modally (tests drive the sweep without
    // the modal loop).
    void prepare();

    bool running() const { return m_running; }
    // Whether the sweep holds its grant of the air (from START to its end).
    bool holdsAir() const { return m_grant.held(); }
    int pointIndex() const { return m_index; }
    int step() const { return m_step; }
    int centre() const { return m_centre; }
    QtCharts::QLineSeries* curve() const { return m_curve; }
    QtCharts::QLineSeries* indicator() const { return m_indicator; }
    QStringList axisLabels() const;
    // Whether any point of the sweep lies within the transmit range.
    bool sweepPossible() const;
    // The frequency of the point being tuned or measured.
    int pointFrequency() const { return pointFrequency(m_index); }

signals:
    void sig_postTRX(uint8_t trx);
    // While it transmits: the keys that end the transmission (the opener
    // lets the input worker end it on their press, before the key reaches
    // this panel).
    void sig_transmitStopKeys(const QVector<int>& keys);
    void sig_nextPoint();
    // Tune the board's front VFO to `hz` (only the frequency changes).
    void sig_tunePoint(int hz);

public slots:
    void slot_commUpdateSWR(float swr);
    void slot_pushButtonClicked(bool flag) override;
    // The board took the front VFO frequency `hz`.
    void slot_pointTuned(int hz);

private:
    void startUp(const QRect& area);
    void buildChart(const QRect& area);
    void buildFrequencyAxis();
    void updateButtons();
    void startSweep();
    void stopSweep();
    void refuse();
    // The owner took the sweep's grant back: the sweep ends and says why.
    void endTakenBack(VAirGuard::Refusal why);
    // The sweep's own power while it keys; the operator's back at its end.
    void setSweepPower();
    void restorePower();
    // Moves the point index into the transmit range and asks for it.
    void retune();
    int pointFrequency(int index) const { return m_centre + m_step * (index - PointSpan / 2); }

    int m_state = 0;
    int m_centre = 14270000;
    int m_savedFreq = 0;
    float m_savedPower = 0;
    bool m_running = false;
    bool m_restart = true;
    bool m_started = false;
    bool m_powerSet = false;
    // The air, held from a granted START to the sweep's end.
    VAirGuard::Grant m_grant;
    QtCharts::QChartView* m_view = nullptr;
    QtCharts::QLineSeries* m_curve = nullptr;
    QtCharts::QLineSeries* m_indicator = nullptr;
    QtCharts::QCategoryAxis* m_axisX = nullptr;
    QtCharts::QValueAxis* m_axisY = nullptr;
    int m_tickCount = 11;
    int m_step = 1000;
    int m_index = 0;
    int m_settle = 0;
    int m_target = 0;          // frequency of the retune asked for last
    bool m_inFlight = false;   // a retune not yet confirmed by the board
    int m_unconfirmed = 0;     // readings since that retune was sent
    QString m_template;
};
