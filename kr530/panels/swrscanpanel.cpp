/*
 * Draws an SWR curve by transmitting while it steps the front VFO across a span around its
 * starting frequency. prepare takes the air grant, startUp then saves the radio's settings and
 * sizes the plot, and only after that do the timer and the transmission start. On the timer's
 * ticks slot_timerUpdate asks for a reading, waits until slot_commUpdateSWR has delivered it,
 * draws it and tunes the next column. The grant gates those ticks: without it no step is taken.
 * The destructor releases the grant and puts frequency, mode and power back.
 */
#include "swrscanpanel.h"

#include "dialogsystemstyle.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace kr530 {

namespace {

const char kWparam[] = "wparam";
// Index 6 is AM in modeIndexToName's table.
const int kAmMode = 6;
const float kSweepPower = 5.0f;

QString wparamKey(const char* k)
{
    return QString::fromLatin1(k);
}

// The sweep's own move putting the VFO back; false when the store refused
// it (another source keeps the air).
bool putBackVfo(VParamAdmin* store, int freq, int mode)
{
    VAirGuard::Keeper keeper(VAirGuard::Sweep);
    // Both results are stored before they are combined, so the mode is still tried when the
    // frequency was refused.
    const bool freqBack = store->setVfoFront(QStringLiteral("freq"), freq);
    const bool modeBack = store->setVfoFront(QStringLiteral("mode"), mode);
    return freqBack && modeBack;
}

} // namespace

DialogSwrScanner::DialogSwrScanner(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h)
    : VPanel(parent, store, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, QStringLiteral(" SWR SCANNER"));
    m_template = QStringLiteral(
        "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1</span>"
        "<br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2</span></p>");
    // Taken as stored: an index out of its range still gives a step and a
    // speed (see stepHz and pixelsPerPoint).
    m_stepIndex = paramAdmin->paramItem(wparamKey(kWparam), QStringLiteral("swrs_span")).value.toInt();
    m_speedIndex = paramAdmin->paramItem(wparamKey(kWparam), QStringLiteral("swrs_spd")).value.toInt();
    m_timer.setInterval(TimerMs);
    connect(&m_timer, &QTimer::timeout, this, &DialogSwrScanner::slot_timerUpdate);
}

DialogSwrScanner::~DialogSwrScanner()
{
    m_timer.stop();
    // The sweep's end: the air is free of it from here on. A panel refused
    // at its opening keyed nothing and lets nothing go.
    m_grant.release();
    if (!m_started)
        return;
    emit sig_postTRX(0);
    // The sweep puts back what it moved. Refused while another source keeps
    // the air, it is tried again once the air is free, never lost.
    if (!putBackVfo(paramAdmin, m_savedFreq, m_savedMode) && parentWidget()) {
        // The timer belongs to the parent and its lambda holds copies, because this panel is gone
        // by the first timeout. It tries every 25 ms and deletes itself once both values are back.
        auto* retry = new QTimer(parentWidget());
        VParamAdmin* store = paramAdmin;
        const int freq = m_savedFreq;
        const int mode = m_savedMode;
        connect(retry, &QTimer::timeout, retry, [retry, store, freq, mode] {
            if (!store->airGuard.kept() && putBackVfo(store, freq, mode))
                retry->deleteLater();
        });
        retry->start(TimerMs);
    }
    VAirGuard::Keeper keeper(VAirGuard::Sweep);
    paramAdmin->setParamItem(wparamKey(kWparam), QStringLiteral("txpwr"), m_savedPower);
    // The knob's label may show the power: it redraws on this one-shot.
    paramAdmin->paramChanged = true;
    // The indices go back as the keys left them. A panel that was refused has returned above and
    // leaves the stored ones alone.
    paramAdmin->setParamItem(wparamKey(kWparam), QStringLiteral("swrs_span"), m_stepIndex);
    paramAdmin->setParamItem(wparamKey(kWparam), QStringLiteral("swrs_spd"), m_speedIndex);
}

int DialogSwrScanner::stepHz(int stepIndex)
{
    switch (stepIndex) {
    case 0:
        return 1000;
    case 1:
        return 2000;
    case 2:
        return 5000;
    default:
        return 10000;
    }
}

// With 780 columns, speed index 4 gives 32, since 780 / 32 is 24 points. Index 9 would give 1024,
// less than ten points, so it becomes 780 / 10 = 78. An index below -1 gives 0 at first and ends
// as 1.
int DialogSwrScanner::pixelsPerPoint(int speedIndex, int columns)
{
    // 2^(s+1) in 64 bits, saturated: a large stored index must not shift
    // past the word; it then simply meets the ten-points limit.
    const qint64 power = qint64(speedIndex) + 1;
    qint64 inc = 0;
    if (power >= 0)
        inc = power >= 40 ? (qint64(1) << 40) : (qint64(1) << power);
    if (inc > 0 && columns / inc < 10)
        inc = columns / 10;
    if (inc <= 0)
        inc = 1;
    return int(inc);
}

// With a plot 400 high a division is 40 pixels: SWR 2.5 lies 60 above the bottom. SWR 1 or less is
// held at 2 pixels, and SWR 20 would be 760 but is held at 397.
int DialogSwrScanner::curveY(float swr) const
{
    const float h = m_plot.height();
    const float d = std::clamp((swr - 1.0f) * m_divHeight, float(PenWidth), h - PenWidth - 1.0f);
    return m_plot.top() + m_plot.height() - int(d);
}

// The middle column is the centre frequency. With 780 columns, a 1000 Hz step and a centre of
// 14270000, column 0 is 13880000 and column 390 is the centre.
qint64 DialogSwrScanner::columnFrequency(int column) const
{
    return qint64(m_centre) + qint64(m_step) * (column - m_columns / 2);
}

QStringList DialogSwrScanner::frequencyLabels() const
{
    QStringList l;
    for (int i = 1; i < Divisions; ++i) {
        // In that same example the first label stands at column 78, which is 13958000 Hz and
        // prints as 13.958.
        const qint64 f = columnFrequency(i * m_plot.width() / Divisions);
        l << QString::asprintf("%02d.%03d", int(f / 1000000), int((f / 1000) % 1000));
    }
    return l;
}

void DialogSwrScanner::startUp(const QRect& area)
{
    // These three must be read before the mode and power are changed below, as the destructor
    // restores from them. m_started then tells it that there is something to restore.
    m_savedFreq = paramAdmin->vfoFront(QStringLiteral("freq")).value.toInt();
    m_savedMode = paramAdmin->vfoFront(QStringLiteral("mode")).value.toInt();
    m_savedPower = paramAdmin->paramItem(wparamKey(kWparam), QStringLiteral("txpwr")).value.toFloat();
    m_started = true;
    // The centre is cut down to a whole kHz: 14270450 becomes 14270000. The restore uses the uncut
    // value.
    m_centre = m_savedFreq / 1000 * 1000;
    // The sweep's own set-up of its granted transmission.
    VAirGuard::Keeper keeper(VAirGuard::Sweep);
    paramAdmin->setVfoFront(QStringLiteral("mode"), kAmMode);
    paramAdmin->setParamItem(wparamKey(kWparam), QStringLiteral("txpwr"), kSweepPower);
    paramAdmin->paramChanged = true;

    m_pixmap = QPixmap(area.size());
    m_pixmap.fill(Qt::black);
    m_plot = QRect(LeftMargin, 0, m_pixmap.width() - LeftMargin, m_pixmap.height() - BottomMargin);
    m_columns = m_plot.width();
    m_divWidth = float(m_plot.width()) / Divisions;
    m_divHeight = float(m_plot.height()) / Divisions;
    m_step = stepHz(m_stepIndex);
    // Needs m_columns, so the plot has to be sized first.
    m_inc = pixelsPerPoint(m_speedIndex, m_columns);
    qDebug() << "scanPts" << m_columns;
    m_smoothed.assign(size_t(std::max(m_columns, 1)), 0.0f);
    qDebug() << "swrBuf" << static_cast<const void*>(m_smoothed.data());
    m_prev = QPoint(m_plot.left() + 1, m_plot.top() + m_plot.height() - 1);
    qDebug() << m_prev << m_divWidth << m_divHeight;
    qDebug() << this << "created";
}

bool DialogSwrScanner::prepare()
{
    // The sweep keys as it opens: not on another source's transmission, nor
    // with the board counted out.
    QPointer<DialogSwrScanner> self(this);
    m_grant = paramAdmin->airGuard.acquire(VAirGuard::Sweep, "SWR sweep", [self](VAirGuard::Refusal why) {
        // The refusal can be reported from the thread that took the air, so the work is queued to
        // the panel's own thread. The QPointer is tested again there because the panel may have
        // gone in between.
        QMetaObject::invokeMethod(
            self.data(),
            [self, why] {
                if (self)
                    self->airTakenBack(why);
            },
            Qt::QueuedConnection);
    });
    if (!m_grant.held())
        return false;
    createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                           QStringLiteral("EXIT")});
    const QRect area = userGeometry();
    m_plotLabel = new QLabel(this);
    m_plotLabel->setGeometry(area);
    m_plotLabel->show();
    startUp(area);
    // Lets the first point through state 1 without waiting for an answer from the main window.
    m_newReading = true;
    m_timer.start();
    // The sweep runs from the moment the panel opens, until EXIT.
    emit sig_postTRX(1);
    emit sig_transmitStopKeys({Qt::Key_F5});
    updateButtons();
    return true;
}

int DialogSwrScanner::exec()
{
    if (!prepare())
        return Rejected;
    return VPanel::exec();
}

void DialogSwrScanner::airTakenBack(VAirGuard::Refusal why)
{
    if (m_grant.held())
        return;   // a later grant of this panel's: not the one taken back
    // Only the sweep stops here. The panel stays open with the reason in its title, and since
    // m_started stays set, closing it still restores the VFO and power.
    m_timer.stop();
    emit sig_postTRX(0);
    setPanelTitle(QStringLiteral(" SWR SCANNER: ") + VTransmitKeyRule::endedText(why));
    qDebug() << "SWR sweep ended:" << VTransmitKeyRule::endedText(why);
}

void DialogSwrScanner::updateButtons()
{
    setFunctionButtonText(2, m_template.arg(QStringLiteral("SPAN"), QString::number(m_step)));
    // The label shows the index plus one, not the pixels advanced: index 4 reads x5 while m_inc
    // may be 32. The sum is made in 64 bits so that the largest stored index does not overflow.
    setFunctionButtonText(3, m_template.arg(QStringLiteral("SPEED"), QStringLiteral("x%1").arg(qint64(m_speedIndex) + 1)));
}

void DialogSwrScanner::slot_pushButtonClicked(bool)
{
    // A sender that is not in the list gives -1, which falls to the default case.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 2:
        m_stepIndex = (m_stepIndex + 1) % 4;
        // The remainder of a negative number is negative: a stored -3 gives -2, which is brought
        // to 0 here.
        if (m_stepIndex < 0)
            m_stepIndex = 0;
        m_step = stepHz(m_stepIndex);
        // The frequencies under the grid depend on the step, so they are redrawn with the next
        // point.
        m_labelsDirty = true;
        break;
    case 3:
        // Runs 0 to 4 and round again. An index stored outside that range restarts at 0.
        m_speedIndex = m_speedIndex >= 4 || m_speedIndex < 0 ? 0 : m_speedIndex + 1;
        m_inc = pixelsPerPoint(m_speedIndex, m_columns);
        break;
    case 4:
        close();
        return;
    default:
        break;
    }
    updateButtons();
}

void DialogSwrScanner::slot_commUpdateSWR(float swr)
{
    // Only the latest reading is kept. Drawing waits for the timer, so several readings between
    // two ticks count as one.
    m_reading = swr;
    m_newReading = true;
}

void DialogSwrScanner::drawGrid(QPainter& p) const
{
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    for (int i = 1; i < Divisions; ++i) {
        const int y = m_plot.top() + int(i * m_divHeight);
        p.drawLine(m_plot.left(), y, m_plot.left() + m_plot.width(), y);
        const int x = m_plot.left() + int(i * m_divWidth);
        p.drawLine(x, m_plot.top(), x, m_plot.top() + m_plot.height());
    }
    p.setPen(QPen(Qt::gray, 1, Qt::SolidLine));
    p.drawRect(m_plot.left(), m_plot.top(), m_plot.width(), m_plot.height());
}

void DialogSwrScanner::drawLabels(QPainter& p) const
{
    const int bottom = m_plot.top() + m_plot.height() + 1;
    // The margins are blanked first, or new figures would be drawn over the old ones.
    p.fillRect(0, bottom, m_pixmap.width(), m_pixmap.height() - bottom, Qt::black);
    p.fillRect(0, 0, m_plot.left(), bottom, Qt::black);
    p.setFont(QFont(QStringLiteral("SimHei"), 12));
    p.setPen(Qt::white);
    const QStringList labels = frequencyLabels();
    for (int i = 1; i < Divisions; ++i) {
        const int x = m_plot.left() + int(i * m_divWidth);
        p.drawText(QRect(x - 40, bottom, 80, m_pixmap.height() - bottom), Qt::AlignHCenter | Qt::AlignVCenter,
                   labels[i - 1]);
    }
    for (int k = 1; k <= Divisions; ++k) {
        // Matches curveY: SWR k lies k - 1 divisions above the bottom, so with 40-pixel divisions
        // the figure 3 stands 80 pixels up.
        const int y = m_plot.top() + m_plot.height() - int((k - 1) * m_divHeight);
        p.drawText(QRect(0, y - 10, m_plot.left() - 1, 20), Qt::AlignRight | Qt::AlignVCenter, QString::number(k));
    }
}

void DialogSwrScanner::tuneColumn()
{
    const qint64 f = columnFrequency(m_column);
    // Outside the limits the VFO stays where it was last tuned while the sweep walks on. With a
    // centre of 1 MHz, 780 columns and 10 kHz steps, the columns below 340 are not tuned.
    if (f >= LowestTuneHz && f <= HighestTuneHz) {
        // The sweep keeps the transmission that its steps move.
        VAirGuard::Keeper keeper(VAirGuard::Sweep);
        paramAdmin->setVfoFront(QStringLiteral("freq"), int(f));
    }
}

void DialogSwrScanner::slot_timerUpdate()
{
    // A sweep whose air was taken back steps no more.
    if (m_columns <= 0 || !m_grant.held())
        return;
    // State 0 asks for a reading and leaves. State 1 returns on each tick until one has arrived,
    // then goes on to draw within the same tick.
    if (m_state == 0) {
        emit sig_nextPoint();
        m_state = 1;
        return;
    }
    if (m_state == 1) {
        if (!m_newReading)
            return;
        m_state = 2;
    }

    float& v = m_smoothed[size_t(m_column)];
    // Each column is smoothed against its own value from earlier sweeps. With a factor of 0.7, a
    // reading of 2.0 on a fresh column gives 1.4, and 2.0 again on the next sweep gives 1.82.
    v = m_smoothing * m_reading + (1.0f - m_smoothing) * v;
    const int y = curveY(v);
    // A new sweep starts the pen at its first point's height, so no line is drawn back from the
    // right edge.
    if (m_restart) {
        m_prev = QPoint(m_plot.left() + 1, y);
        m_restart = false;
    }
    const QPoint end(m_plot.left() + m_column + 1, y);
    {
        // This block ends the painter before the pixmap is handed to the label below.
        QPainter p(&m_pixmap);
        // The erasing below also wipes the grid, so it is drawn again with every point.
        drawGrid(p);
        // Erase the previous sweep just ahead of the pen.
        p.fillRect(m_plot.left() + m_column + 1, m_plot.top() + 1, m_inc, m_plot.height() - 1, Qt::black);
        p.setPen(QPen(Qt::yellow, PenWidth, Qt::SolidLine));
        p.drawLine(m_prev, end);
        if (m_labelsDirty) {
            m_labelsDirty = false;
            drawLabels(p);
        }
    }
    m_column += m_inc;
    if (m_column < m_columns) {
        m_prev = end;
    } else {
        m_column = 0;
        m_restart = true;
    }
    if (m_plotLabel)
        m_plotLabel->setPixmap(m_pixmap);
    // m_column has already moved on, so this tunes the point that the next tick asks about.
    // Clearing the flag afterwards means only a reading that arrives after the move can draw that
    // point.
    tuneColumn();
    m_newReading = false;
    m_state = 0;
}

} // namespace kr530
