/*
 * Shows a level on three sibling widgets: a progress bar, a slider for the held peak and a label
 * with a tick strip. setValue() only stores the clamped level; replot() puts it on the bar, moves
 * the peak and shows the widgets, so the hold and decay times count replots. The tick setters
 * likewise only store, and drawTicks() paints the strip from them. The widgets belong to the
 * parent and are held in guarded pointers, which is why methods test them before use.
 */
#include "vbarmeter.h"

#include "vdisplayresources.h"
#include "vlogcategories.h"
#include "vqrc.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kBarTemplate = ":/vprogbar_template.qss";
const char* const kPeakTemplate = ":/vslider_template.qss";
const char* const kFrameOnly = ":/vprogbar_frameonly.qss";

// The text of a style resource, or a null string when it cannot be opened.
QString readStyle(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

} // namespace

VBarMeter::VBarMeter(QObject* parent, int x, int y, int w, int h)
    : QObject(parent)
    , tickFont(QStringLiteral("Ubuntu Mono"), 10, QFont::Normal)
{
    // Must come before the style calls below, which read their templates from these resources.
    initDisplayResources();
    QWidget* host = qobject_cast<QWidget*>(parent);

    bar = new QProgressBar(host);
    bar->setGeometry(x, y, w, h);
    // One unit is one pixel of width until setRange() sets another range.
    bar->setRange(0, w);
    bar->setValue(w / 2);

    peakMarker = new QSlider(Qt::Horizontal, host);
    peakMarker->setGeometry(x, y, w, h - 2);
    peakMarker->setRange(0, w);
    peakMarker->setValue(0);

    tickLabel = new QLabel(host);
    tickLabel->hide();
    const QFontMetrics fm(tickFont);
    tickLabel->setGeometry(x, y + h + 1, w, int(fm.height() * 1.4 + 2));

    applyDefaultBarStyle();
    setPeakProps(QStringLiteral("rgb(255,255,0)"), QStringLiteral("2"), QString::number(h - 3));
}

VBarMeter::~VBarMeter()
{
    // The widgets belong to the parent widget; it may already have deleted them.
    if (bar)
        bar->deleteLater();
    if (peakMarker)
        peakMarker->deleteLater();
    if (tickLabel)
        tickLabel->deleteLater();
}

void VBarMeter::applyDefaultBarStyle()
{
    setBarProps(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1"),
                QStringLiteral("rgb(0,255,0)"), QStringLiteral("3"), QStringLiteral("1"));
}

void VBarMeter::setValue(int v)
{
    if (!bar)
        return;
    value = std::min(bar->maximum(), std::max(bar->minimum(), v));
}

void VBarMeter::replot()
{
    if (hidden || !bar || !peakMarker || !tickLabel)
        return;
    bar->setValue(value);

    // A new maximum restarts the hold, and a peakHold of 0 or less ties the peak to the value.
    // Otherwise the peak waits peakHoldLeft replots and then decays.
    if (value > peak) {
        peak = value;
        peakHoldLeft = peakHold;
    } else if (peakHold <= 0) {
        peak = value;
    } else if (peakHoldLeft > 0) {
        --peakHoldLeft;
    } else if (value < peak) {
        // With peakDecay 0.1, a peak of 100 over a value of 50 goes to 95, then 90. int() cuts the
        // fraction, so a positive peak drops by at least 1 each time and does reach the value.
        peak = std::max(value, int(float(peak) + float(value - peak) * peakDecay));
    }
    peakMarker->setValue(peak);

    // drawTicks() leaves the label hidden while ticks or texts are missing, so each replot tries
    // again until both are set.
    if (tickLabel->isHidden())
        drawTicks();

    bar->show();
    if (displayMode == 2)
        peakMarker->hide();
    else
        peakMarker->show();
}

void VBarMeter::setTicks(QList<float>& fractions)
{
    ticks.clear();
    if (!bar)
        return;
    const float w = float(bar->width());
    // Ticks are kept as pixels of the present width, not as fractions: on a bar 200 wide, 0.25
    // becomes 50. After a resize they must be set again.
    for (float f : qAsConst(fractions))
        ticks.append(std::min(w, std::max(0.0f, f * w)));
}

void VBarMeter::redrawTicks()
{
    if (tickLabel)
        drawTicks();
}

void VBarMeter::setTickString(QStringList& strings)
{
    tickStrings = strings;
}

void VBarMeter::setTickColor(QList<uint>& colors)
{
    tickColors = colors;
}

void VBarMeter::setBarProps(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                            const QString& a5, const QString& a6, const QString& a7)
{
    const QString tpl = readStyle(QString::fromLatin1(kBarTemplate));
    if (tpl.isNull()) {
        qCDebug(logGui()) << "can't open :/vprogbar_template.qss";
        return;
    }
    barStyle = tpl.arg(a1, a2, a3, a4, a5, a6, a7);
    if (bar)
        bar->setStyleSheet(barStyle);
}

void VBarMeter::setPeakProps(const QString& color, const QString& width, const QString& margin)
{
    const QString tpl = readStyle(QString::fromLatin1(kPeakTemplate));
    if (tpl.isNull()) {
        qCDebug(logGui()) << "can't open :/vslider_template.qss";
        return;
    }
    peakStyle = tpl.arg(color, width, margin);
    if (peakMarker)
        peakMarker->setStyleSheet(peakStyle);
}

void VBarMeter::updateDispMode()
{
    if (displayMode == 1) {
        if (bar)
            bar->setStyleSheet(VQRC::getQssFromQrcFile(QString::fromLatin1(kFrameOnly)));
    } else {
        // This also drops colours and sizes given earlier through setBarProps().
        applyDefaultBarStyle();
    }
}

void VBarMeter::hide()
{
    // Keeps later replot() calls from showing the widgets again.
    hidden = true;
    if (bar)
        bar->hide();
    if (peakMarker)
        peakMarker->hide();
    if (tickLabel)
        tickLabel->hide();
}

void VBarMeter::show()
{
    hidden = false;
    replot();
}

void VBarMeter::drawTicks()
{
    if (ticks.isEmpty() || tickStrings.isEmpty() || !tickLabel)
        return;
    QPixmap pixmap(tickLabel->size());
    pixmap.fill(Qt::transparent);
    const int pw = pixmap.width();
    const int half = tickWidth / 2;
    const QFontMetrics fm(tickFont);
    QColor textColor(Qt::white);
    {
        QPainter p(&pixmap);
        p.setFont(tickFont);
        for (int i = 0; i < ticks.size(); ++i) {
            float x = ticks[i];
            if (x >= 0.0f && x <= float(pw)) {
                // A tick at either edge moves inwards by half its width so that it is not cut off;
                // its text follows the moved position.
                if (x - half < 0.0f)
                    x += half;
                else if (x + half > float(pw - 1))
                    x -= half;
                p.setPen(QPen(Qt::white, tickWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                p.drawLine(int(x), 0, int(x), 2);
            }
            if (i < tickStrings.size()) {
                const QString& text = tickStrings[i];
                const QRect br = fm.boundingRect(text);
                const int w = int(br.width() * 1.25);
                int left = int(x - 1 - w / 2);
                if (left < 0)
                    left = 0;
                else if (left + w > pw)
                    left = pw - w;
                // A text past the end of tickColors keeps the last colour used, or white when
                // there is none.
                if (i < tickColors.size()) {
                    const uint c = tickColors[i];
                    textColor = QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
                }
                p.setPen(textColor);
                p.drawText(QRect(left, 3, w, br.height()), Qt::AlignCenter, text);
            }
        }
    }
    tickLabel->setPixmap(pixmap);
    tickLabel->show();
    tickLabel->raise();
}

void VBarMeter::setRange(int min, int max)
{
    if (bar)
        bar->setRange(min, max);
    if (peakMarker)
        peakMarker->setRange(min, max);
    // The stored levels must fit the new range too, since replot() works on them and not on the
    // widgets' values.
    value = std::min(max, std::max(min, value));
    peak = std::min(max, std::max(min, peak));
}

void VBarMeter::raise()
{
    if (bar)
        bar->raise();
    if (peakMarker)
        peakMarker->raise();
}
