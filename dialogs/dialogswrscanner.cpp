#include "dialogswrscanner.h"

#include "vparamadmin.h"
#include "vtranslator.h"
#include "vtransmitkeyrule.h"
#include "vutilites.h"

#include <QDebug>
#include <QGraphicsLayout>
#include <QLabel>
#include <QPushButton>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

const char kTitleSheet[] = "QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}";
const char kTitle[] = " SWR SCANNER";
const char kWparam[] = "wparam";

QFont axisFont()
{
    return QFont(QStringLiteral("Ubuntu"), 12, QFont::Normal);
}

QPen gridPen()
{
    QPen pen(Qt::lightGray, 1, Qt::DashLine);
    return pen;
}

} // namespace

DialogSwrScanner::DialogSwrScanner(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h)
    : VPanel(parent, store, x, y, w, h)
{
    titleLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    titleLabel->setStyleSheet(QString::fromLatin1(kTitleSheet));
    setPanelTitle(QString::fromLatin1(kTitle));
    setObjectName(titleLabel->text());
    m_template = QStringLiteral(
        "<p align=center><span style=\"font-family:Ubuntu;font-weight:bold;font-size:16pt;color:white;\">%1</span>"
        "<br/><span style=\"font-family:Ubuntu;font-weight:normal;font-size:16pt;color:%2;\">%3</span></p>");
    m_step = paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("swrs_span")).value.toInt();
    if (m_step != 1000 && m_step != 2000 && m_step != 5000) {
        qWarning() << "[WARN] invalid swr scan step" << m_step;
        m_step = 1000;
    }
}

DialogSwrScanner::~DialogSwrScanner()
{
    emit sig_postTRX(0);
    if (m_view)
        m_view->deleteLater();
    if (m_started) {
        // The sweep puts back what it moved: its own move.
        VAirGuard::Keeper keeper(VAirGuard::Sweep);
        paramAdmin->setVfoFront(QStringLiteral("freq"), m_savedFreq);
        restorePower();
    }
    m_grant.release();
    paramAdmin->setParamItem(QString::fromLatin1(kWparam), QStringLiteral("swrs_span"), m_step);
}

void DialogSwrScanner::prepare()
{
    createFunctionButtons({VTranslator::translate(QStringLiteral("START")), QStringLiteral(" "), QStringLiteral(" "),
                           QStringLiteral(" "), VTranslator::translate(QStringLiteral("EXIT"))});
    const QRect area = userGeometry();
    startUp(area);
    updateButtons();
    buildChart(area);
}

int DialogSwrScanner::exec()
{
    prepare();
    return VPanel::exec();
}

void DialogSwrScanner::startUp(const QRect&)
{
    m_savedFreq = paramAdmin->vfoFront(QStringLiteral("freq")).value.toInt();
    m_savedPower = paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("txpwr")).value.toFloat();
    m_centre = m_savedFreq / 1000 * 1000;
    // The board is set up for the sweep (its power) only once its START is
    // granted: another source keyed while the panel waits goes out as set.
    m_started = true;
    qDebug() << this << "created";
}

bool DialogSwrScanner::sweepPossible() const
{
    return pointFrequency(PointSpan) >= LowestHz && pointFrequency(0) <= HighestHz;
}

void DialogSwrScanner::updateButtons()
{
    const QString head = QStringLiteral(
        "<p align=center><span style=\"font-family:Ubuntu;font-weight:bold;font-size:16pt;color:white;\">%1</span>");
    setFunctionButtonText(0, head.arg(VTranslator::translate(m_running ? QStringLiteral("STOP")
                                                                         : QStringLiteral("START"))));
    const QString colour = QString::asprintf("#%08x", uint(paramAdmin->paramStringColor()));
    setFunctionButtonText(2, m_template.arg(VTranslator::translate(QStringLiteral("STEP")), colour,
                                            QString::number(m_step)));
}

void DialogSwrScanner::buildChart(const QRect& area)
{
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("CHART VIEW"));
    m_view->setGeometry(area);
    m_view->setBackgroundBrush(Qt::black);
    m_view->setRubberBand(QChartView::NoRubberBand);
    QChart* chart = m_view->chart();
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(30, 5, 30, 5));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::black);
    chart->legend()->hide();

    m_indicator = new QLineSeries();
    m_indicator->setName(QStringLiteral("SCAN INDICATOR"));
    m_indicator->setPen(QPen(Qt::red, 2, Qt::SolidLine));
    m_indicator->append(0, 0);
    m_indicator->append(0, 10);

    m_curve = new QLineSeries();
    m_curve->setName(QStringLiteral("SWR CURVE"));
    m_curve->setPen(QPen(Qt::yellow, 4, Qt::SolidLine));
    for (int p = 0; p <= PointSpan; ++p)
        m_curve->append(p, 1.0);

    chart->addSeries(m_indicator);
    chart->addSeries(m_curve);

    m_axisY = new QValueAxis();
    m_axisY->setObjectName(QStringLiteral("SWR Y AXIS"));
    m_axisY->setRange(1, 9);
    m_axisY->setTickCount(5);
    m_axisY->setMinorTickCount(1);
    m_axisY->setTitleVisible(false);
    m_axisY->setLabelsBrush(Qt::white);
    m_axisY->setLabelsFont(axisFont());
    m_axisY->setGridLinePen(gridPen());
    m_axisY->setMinorGridLinePen(gridPen());
    m_axisY->setMinorGridLineVisible(true);
    chart->addAxis(m_axisY, Qt::AlignLeft);
    m_indicator->attachAxis(m_axisY);
    m_curve->attachAxis(m_axisY);

    buildFrequencyAxis();
    m_view->show();
}

void DialogSwrScanner::buildFrequencyAxis()
{
    if (!m_view)
        return;
    QChart* chart = m_view->chart();
    if (m_axisX) {
        m_indicator->detachAxis(m_axisX);
        m_curve->detachAxis(m_axisX);
        chart->removeAxis(m_axisX);
        delete m_axisX;
    }
    m_axisX = new QCategoryAxis();
    m_axisX->setRange(0, PointSpan);
    m_axisX->setTickCount(m_tickCount);
    m_axisX->setLabelsBrush(Qt::white);
    m_axisX->setGridLinePen(gridPen());
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    QString longest;
    for (int i = 0; i < m_tickCount; ++i) {
        const int khz = (m_centre + (i - 5) * 5 * m_step) / 1000;
        const QString label = QString::asprintf("%d.%03d", khz / 1000, khz % 1000);
        if (label.size() > longest.size())
            longest = label;
        m_axisX->append(label, i * 5);
    }
    // Eleven labels share the plot's width: a size that fits, never "14.2...".
    QFont labelFont = axisFont();
    const int perLabel = (m_view->width() - 60 - 40) * 2 / (3 * m_tickCount);
    const int size = vnnamespace::VUtilites::autoFontSize(longest, labelFont, perLabel);
    if (size > 0)
        labelFont.setPointSize(size);
    m_axisX->setLabelsFont(labelFont);
    chart->addAxis(m_axisX, Qt::AlignBottom);
    m_indicator->attachAxis(m_axisX);
    m_curve->attachAxis(m_axisX);
}

QStringList DialogSwrScanner::axisLabels() const
{
    return m_axisX ? m_axisX->categoriesLabels() : QStringList();
}

void DialogSwrScanner::refuse()
{
    qWarning() << "[WARN] swr scan refused: no point within 1.5 to 54 MHz around" << m_centre << "Hz, step"
               << m_step;
    setPanelTitle(QString::fromLatin1(kTitle) + QStringLiteral(": OUT OF RANGE (1.5-54 MHz)"));
}

void DialogSwrScanner::setSweepPower()
{
    if (m_powerSet)
        return;
    m_savedPower = paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("txpwr")).value.toFloat();
    paramAdmin->setParamItem(QString::fromLatin1(kWparam), QStringLiteral("txpwr"), 1.0f);
    m_powerSet = true;
    // The knob's label may show the power: it redraws on this one-shot.
    paramAdmin->paramChanged = true;
}

void DialogSwrScanner::restorePower()
{
    if (!m_powerSet)
        return;
    m_powerSet = false;
    paramAdmin->setParamItem(QString::fromLatin1(kWparam), QStringLiteral("txpwr"), m_savedPower);
    paramAdmin->paramChanged = true;
}

void DialogSwrScanner::endTakenBack(VAirGuard::Refusal why)
{
    if (!m_running || m_grant.held())
        return;
    stopSweep();
    setPanelTitle(QString::fromLatin1(kTitle) + QStringLiteral(": ") + VTransmitKeyRule::endedText(why));
    updateButtons();
}

void DialogSwrScanner::startSweep()
{
    setPanelTitle(QString::fromLatin1(kTitle));
    setSweepPower();
    m_running = true;
    // The board goes to the first allowed point before it is keyed: the
    // link writes the two in the order they are posted.
    retune();
    emit sig_postTRX(1);
    // STOP and EXIT end the transmission as they are pressed.
    emit sig_transmitStopKeys({Qt::Key_F1, Qt::Key_F5});
}

void DialogSwrScanner::stopSweep()
{
    m_running = false;
    m_restart = true;
    // The window drops a retune still queued and puts the board back on the
    // VFO's frequency: nothing of this sweep is on its way any more.
    m_inFlight = false;
    m_state = 0;
    emit sig_postTRX(0);
    // Un-keyed first, then the operator's power back and the air free.
    restorePower();
    m_grant.release();
}

void DialogSwrScanner::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0:
        if (m_running) {
            stopSweep();
        } else if (!sweepPossible()) {
            // No point of this sweep may be transmitted on: nothing to measure.
            refuse();
        } else {
            // Held from here to the sweep's end: another source is refused
            // meanwhile, and a board loss or a failed key-on ends the sweep.
            VAirGuard::Grant grant = paramAdmin->airGuard.acquire(
                VAirGuard::Sweep, "SWR sweep", [this](VAirGuard::Refusal why) {
                    QMetaObject::invokeMethod(this, [this, why] { endTakenBack(why); }, Qt::QueuedConnection);
                });
            if (!grant) {
                // Another transmission is kept, or the board is lost: the
                // sweep must not move the air.
                setPanelTitle(QString::fromLatin1(kTitle) + QStringLiteral(": ")
                              + VTransmitKeyRule::refusalText(grant.refusal()));
            } else {
                m_grant = std::move(grant);
                startSweep();
            }
        }
        break;
    case 2:
        m_step = m_step == 1000 ? 2000 : m_step == 2000 ? 5000 : 1000;
        buildFrequencyAxis();
        if (m_running) {
            // The points moved: a step that leaves none in range ends the
            // transmission, otherwise the board follows the current point.
            if (!sweepPossible()) {
                stopSweep();
                refuse();
            } else {
                retune();
            }
        }
        break;
    case 4:
        if (m_running)
            stopSweep();
        close();
        break;
    default:
        break;
    }
    updateButtons();
}

void DialogSwrScanner::retune()
{
    if (pointFrequency(m_index) > HighestHz) {
        m_index = 0;
        m_restart = true;
    }
    if (pointFrequency(m_index) < LowestHz) {
        // The first point at or above 1.5 MHz: the quotient is rounded up,
        // never down to a point below the range.
        const int below = LowestHz - m_centre;
        const int points = below > 0 ? (below + m_step - 1) / m_step : below / m_step;
        m_index = qBound<int>(0, PointSpan / 2 + points, PointSpan);
    }
    m_state = 0;
    m_target = pointFrequency(m_index);
    if (m_inFlight)
        return;   // asked for when the board confirms the one on its way
    m_inFlight = true;
    m_unconfirmed = 0;
    emit sig_tunePoint(m_target);
}

void DialogSwrScanner::slot_pointTuned(int hz)
{
    if (!m_inFlight)
        return;
    m_inFlight = false;
    if (!m_running || m_state != 0)
        return;
    if (hz != m_target) {
        // The board took an older point (or another frequency): ask again.
        retune();
        return;
    }
    if (m_restart) {
        m_settle = 4;
        m_restart = false;
    } else {
        m_settle = 1;
    }
    m_state = 1;
}

void DialogSwrScanner::slot_commUpdateSWR(float swr)
{
    if (!m_running)
        return;   // someone else's transmission
    if (m_state == 0) {
        // Readings of the previous point while the board retunes.
        if (m_inFlight && ++m_unconfirmed >= ReadingsPerRetuneTry) {
            m_inFlight = false;
            retune();
        }
        return;
    }
    if (m_state == 1) {
        if (m_settle > 0) {
            --m_settle;
            return;
        }
        m_state = 2;
    }
    const double y = swr > 9 ? 9.0 : swr > 1 ? double(swr) : 1.0;
    if (m_indicator) {
        m_indicator->replace(0, QPointF(m_index, 0));
        m_indicator->replace(1, QPointF(m_index, 10));
    }
    if (m_curve)
        m_curve->replace(m_index, QPointF(m_index, y));
    m_index = (m_index + 1) % (PointSpan + 1);
    if (m_index == 0)
        m_restart = true;
    retune();
}
