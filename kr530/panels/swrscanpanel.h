#pragma once

#include <QVector>

#include "vairguard.h"
#include "vpanel.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <vector>

class QLabel;

namespace kr530 {

// The older model's SWR sweep: transmits AM at 5 W from opening to closing
// and walks the front VFO across the plot, one pixel column per step (1, 2,
// 5 or 10 kHz), asking the main window for one SWR reading per point
// (sig_nextPoint) and drawing the smoothed curve column by column into a
// pixmap, overwriting the previous sweep ahead of the pen.
class DialogSwrScanner : public VPanel
{
    Q_OBJECT
public:
    enum : int {
        LeftMargin = 20,
        BottomMargin = 20,
        Divisions = 10,
        PenWidth = 2,
        TimerMs = 25,
        LowestTuneHz = 500000,
        HighestTuneHz = 30000000,
    };

    DialogSwrScanner(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h);
    ~DialogSwrScanner() override;

    // Runs the sweep modally; returns at once, rejected, when the owner of
    // the air refuses it (refusal() says why).
    int exec() override;
    // What exec does before running modally (tests drive the sweep
    // without the modal loop, the timer stopped): takes the air for the
    // sweep, held until the panel goes, and only then sets the board up and
    // keys. False, with nothing changed, when refused.
    bool prepare();
    // Why the sweep was refused or its air taken back (None while it holds
    // the air, or before it asked).
    VAirGuard::Refusal refusal() const { return m_grant.refusal(); }
    // Whether the sweep was granted and set the board up.
    bool started() const { return m_started; }

    // Hz per pixel column for a step index: 1000, 2000, 5000, else 10 000.
    static int stepHz(int stepIndex);
    // Columns advanced per reading for a speed index: 2^(s+1), at most a
    // tenth of the columns (ten points a sweep at least), at least 1.
    static int pixelsPerPoint(int speedIndex, int columns);
    // The curve's y for a smoothed SWR: SWR 1 at the plot's bottom, one
    // unit per division, kept a pen's width inside the plot.
    int curveY(float swr) const;

    int columns() const { return m_columns; }
    int column() const { return m_column; }
    int pointPixels() const { return m_inc; }
    int step() const { return m_step; }
    int centre() const { return m_centre; }
    int state() const { return m_state; }
    QRect plotArea() const { return m_plot; }
    const QPixmap& plot() const { return m_pixmap; }
    QTimer& refreshTimer() { return m_timer; }
    // The smoothed SWR of each column (0 where nothing was drawn yet).
    const std::vector<float>& smoothedSwr() const { return m_smoothed; }
    // The nine texts under the inner vertical grid lines.
    QStringList frequencyLabels() const;
    // The frequency the sweep tunes for a column (tuned only within 0.5 to
    // 30 MHz).
    qint64 columnFrequency(int column) const;

signals:
    void sig_postTRX(uint8_t trx);
    void sig_nextPoint();
    // While it transmits: the keys that end the transmission (the opener
    // lets the input worker end it on their press, before the key reaches
    // this panel).
    void sig_transmitStopKeys(const QVector<int>& keys);

public slots:
    void slot_commUpdateSWR(float swr);
    void slot_timerUpdate();
    void slot_pushButtonClicked(bool flag) override;

private:
    void startUp(const QRect& area);
    void updateButtons();
    void drawGrid(QPainter& p) const;
    void drawLabels(QPainter& p) const;
    void tuneColumn();
    // The owner took the air back (the board lost, a power-off): the sweep
    // ends and the title says why. The transmitter fell already, in the
    // thread that took the air.
    void airTakenBack(VAirGuard::Refusal why);

    QLabel* m_plotLabel = nullptr;
    QPixmap m_pixmap;
    QPoint m_prev;
    int m_state = 0;
    int m_inc = 1;
    int m_column = 0;
    int m_columns = 0;
    int m_step = 1000;
    int m_stepIndex = 0;
    int m_speedIndex = 0;
    int m_centre = 14270000;
    QRect m_plot;
    int m_savedFreq = 0;
    int m_savedMode = 0;
    float m_savedPower = 0.0f;
    float m_reading = 0.0f;
    float m_smoothing = 0.7f;
    std::vector<float> m_smoothed;
    float m_divWidth = 0.0f;
    float m_divHeight = 0.0f;
    bool m_restart = false;
    bool m_newReading = false;
    bool m_labelsDirty = true;
    bool m_started = false;
    QTimer m_timer;
    QString m_template;
    // Declared last: released first as the panel goes, so no word of its
    // taking back comes after.
    VAirGuard::Grant m_grant;
};

} // namespace kr530
