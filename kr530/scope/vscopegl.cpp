/*
 * Draws a spectrum with peak trace, grid and passband above a scrolling waterfall. setSamples()
 * fits new levels to one value per pixel column; render(), reached from paintGL(), smooths them,
 * moves the peaks and the reference level on, and adds a waterfall row. This state advances with
 * each completed render(), not with each setSamples(), so an extra repaint changes the picture.
 * rebuild() sizes the buffers together, and the paint loops rely on that.
 */
#include "vscopegl.h"

#include "vglraster.h"
#include "vresample.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kr530 {

VScopeGL::VScopeGL(QWidget* parent, int x, int y, int w, int h)
    : QOpenGLWidget(parent)
    , labelFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), 12)
{
    setGeometry(x, y, w, h);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
    text.clear();
}

VScopeGL::~VScopeGL() = default;

// Starts the picture afresh, so a resize loses the smoothed levels, peaks and waterfall history.
// The per-column buffers all get pw entries because paintSpectrum() indexes them by pixmap column.
void VScopeGL::rebuild()
{
    const int w = width();
    const int h = height();
    const int pw = std::max(1, w - 2);
    // At 500 x 302 with heightShare 0.5 the spectrum gets 498 x 150 pixels and the waterfall 302 -
    // 1 - 150 = 151 rows.
    const int ph = std::max(1, int(float(h - 2) * heightShare));
    scopePixmap = QPixmap(pw, ph);
    waterfall = QImage(pw, std::max(1, (h - 1) - ph), QImage::Format_RGB32);
    spectrum.fill(Floor, pw);
    smoothed.fill(Floor, pw);
    peak.fill(Floor, pw);
    peakCounter.fill(0, pw);
    m_line.resize(pw);
    waterfall.fill(QColor::fromRgb(colorMap.getColorJet256((Floor - waterfallRef) * waterfallGain, 0.0f, 145.0f)));
    scopeHeight = float(ph);
    // Only positions are renewed, the number of lines stays: nine lines at width 500 stand 50
    // pixels apart.
    for (int i = 0; i < vGrid.size(); ++i)
        vGrid[i] = float(i + 1) * float(w) / float(vGrid.size() + 1);
    for (int i = 0; i < hGrid.size(); ++i)
        hGrid[i] = float(i + 1) * scopeHeight / float(hGrid.size() + 1);
}

void VScopeGL::resizeEvent(QResizeEvent* event)
{
    rebuild();
    QOpenGLWidget::resizeEvent(event);
}

void VScopeGL::setHeightShare(float share)
{
    if (share == heightShare)
        return;
    heightShare = share;
    update();
}

// Stores the levels without asking for a repaint; empty input leaves the last spectrum standing.
void VScopeGL::setSamples(const QVector<float>& samples)
{
    if (samples.isEmpty() || spectrum.isEmpty())
        return;
    resample_1d(samples.constData(), unsigned(samples.size()), spectrum.data(), unsigned(spectrum.size()));
}

float VScopeGL::lineOffsetKhz(int i, int count, float e)
{
    // Lines divide the width into count + 1 equal parts about the centre;
    // each label names its own line's offset (a rounded-up step would read
    // +-12 kHz where the 25 kHz span's outer lines lie at +-10).
    return e * 0.001f / float(count + 1) * float(i - (count + 1) / 2 + 1);
}

QString VScopeGL::labelText(float khz)
{
    // Rounding to tenths before choosing the format makes 0.04 read "0" instead of "+0.0"; 2.5
    // reads "+2.5" and 10.0 reads "+10".
    const float tenths = std::round(khz * 10.0f);
    if (tenths == 0.0f)
        return QStringLiteral("0");
    if (std::fmod(tenths, 10.0f) == 0.0f)
        return QString::asprintf("%+d", int(tenths / 10.0f));
    return QString::asprintf("%+.1f", double(tenths) / 10.0);
}

// A higher level replaces the peak and restarts its hold; otherwise the hold runs out first, one
// count per frame, and then the peak decays. The factor depends on the sign so that negative
// levels fall too: with peakDecay 0.01, -80 becomes -80.8.
void VScopeGL::peakStep(int i, float v)
{
    float& p = peak[i];
    qint32& c = peakCounter[i];
    if (v > p) {
        p = v;
        c = peakHoldTime;
    } else if (c > 0) {
        --c;
    } else if (p > 0.0f) {
        p *= 1.0f - peakDecay;
    } else if (p < 0.0f) {
        p *= 1.0f + peakDecay;
    }
}

void VScopeGL::paintSpectrum(QPainter& p, int c, int ph)
{
    const float fullScale = divisions * dbPerDiv;
    // The reference lies on the bottom edge and levels outside the scale are clamped. With ph 200,
    // fullScale 100, refInUse -100 and no offset, -50 lands at y = 100.
    auto y = [&](float v) {
        return float(ph) - std::min(std::max((v - refInUse + levelOffset) * float(ph) / fullScale, 0.0f), float(ph));
    };
    p.setPen(QPen(QColor(0, 255, 0), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QPainterPath curve(QPointF(0, ph));
    QPainterPath peaks(QPointF(0, ph));
    for (int i = 0; i < c; ++i) {
        // The smoothed value carries over from frame to frame; smoothing is the share the new
        // level gets.
        smoothed[i] = smoothing * spectrum[i] + (1.0f - smoothing) * smoothed[i];
        levelSum += double(smoothed[i]);
        if (resetPeaks) {
            peak[i] = Floor;
            peakCounter[i] = 0;
        } else if (i == 0 || peakHoldActive) {
            peakStep(i, smoothed[i]);
        } else {
            peak[i] = Floor;
            peakCounter[i] = 0;
        }
        // Column 0 does the once-per-frame work: it counts the delay down and switches the hold,
        // which the columns after it already follow in this same frame.
        if (i == 0) {
            if (peakHoldEnabled) {
                if (peakHoldDelay > 0)
                    --peakHoldDelay;
                else
                    peakHoldActive = 1;
            } else {
                peakHoldActive = 0;
                peak[0] = Floor;
                peakCounter[0] = 0;
            }
        }
        m_line[i] = QPoint(i, int(y(smoothed[i])));
        if (i > 0)
            p.drawLine(m_line[i - 1], m_line[i]);
        curve.lineTo(i, y(smoothed[i]));
        peaks.lineTo(i, int(y(peak[i])));
    }
    // Both outlines return to the bottom edge so that the fill covers the area under them.
    curve.lineTo(c - 1, ph);
    peaks.lineTo(c - 1, ph);
    p.fillPath(peaks, QColor(255, 255, 255, 100));
    p.fillPath(curve, QColor(0, 255, 0, 150));
    // Cleared only after the loop, so that one request resets every column.
    resetPeaks = 0;
}

// Lets the reference follow the mean level, but only after a lasting change. A fixed reference
// drops a move under way and restarts the waiting count, so tracking resumes some frames after it
// is released.
void VScopeGL::trackReference(int c)
{
    if (fixedRef) {
        meanCount = 0;
        refMoving = 0;
    }
    if (meanCount < 50) {
        ++meanCount;
        return;
    }
    levelSum /= double(c);
    meanLevel = std::min(std::max(float(levelSum), -120.0f), -60.0f);
    if (refMoving) {
        refLevel += (refTarget - refLevel) * refApproach;
        // The approach only gets closer by a fraction each time, so it ends at a relative distance
        // of 1/100000: about 0.0009 for a target of -90.
        if (std::fabs(refLevel - refTarget) * 100000.0f <= std::min(std::fabs(refLevel), std::fabs(refTarget)))
            refMoving = 0;
    } else if (std::fabs(meanLevel - refLevel) > 6.0f) {
        // The eleventh frame more than 6 away starts the move, whether or not the eleven were
        // consecutive; a single burst does not shift the picture.
        if (++deviationCount > 10) {
            refTarget = meanLevel;
            deviationCount = 0;
            refMoving = 1;
        }
    }
}

// Converts the passband edges to columns and places them by mode. With c = 500 and e = 25000,
// edges 150 and 3000 become 3 and 60: modes 0 and 1 start 60 columns left of x1, modes 2 and 3
// start 3 right of it, each 57 wide.
void VScopeGL::paintPassband(QPainter& p, int c, int ph, float g, float e)
{
    const int x0 = int(float(c / 2) + g);
    const int x1 = x0 + 1;
    const float l = float(c) * passbandLow / e;
    const float h = float(c) * passbandHigh / e;
    const float w = std::fabs(h - l);
    float left = 0.0f;
    float width = w;
    switch (mode) {
    case 0:
    case 1:
        left = float(x1) - h;
        break;
    case 2:
    case 3:
        left = float(x1) + l;
        break;
    case 4:
    case 5:
        left = float(x1) - w / 2.0f;
        break;
    default:   // AM and NFM: both sides
        left = float(x1) - std::fabs(l);
        width = std::fabs(h) + std::fabs(l);
        break;
    }
    p.fillRect(QRect(int(left), 1, int(width), ph - 1), QColor(255, 255, 0, 100));
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(x0, 1, x0, ph - 1);
}

void VScopeGL::scrollWaterfall()
{
    const int rows = waterfall.height();
    const int cols = std::min(waterfall.width(), spectrum.size());
    const int bpl = waterfall.bytesPerLine();
    uchar* bits = waterfall.bits();
    // Source and target rows overlap, hence memmove; the oldest row drops off the bottom.
    if (rows > 1)
        std::memmove(bits + bpl, bits, size_t(bpl) * size_t(rows - 1));
    auto* top = reinterpret_cast<QRgb*>(bits);
    for (int j = 0; j < cols; ++j) {
        // The colour range starts about 11.4 above the reference (20 * 145 / 255) and is used up
        // at about 40.4 (71 * 145 / 255).
        float v = ((spectrum[j] - waterfallRef + waterfallOffset) * 255.0f / 145.0f - 20.0f) * 5.0f;
        v = std::min(std::max(v, 0.0f), 255.0f);
        top[j] = 0xff000000u | colorMap.getColorJet256(v, 0.0f, 255.0f);
    }
}

void VScopeGL::render(QPainter& target)
{
    const int c = scopePixmap.width();
    const int ph = scopePixmap.height();
    if (c < 2 || ph < 2 || spectrum.size() < c)
        return;
    const float e = span / (zoom > 0.0f ? zoom : 1.0f);
    const float g = float(c) * displayOffset / e;

    scopePixmap.fill(Qt::black);
    // Taken once, so a change made by trackReference() below shows from the next frame on.
    refInUse = fixedRef ? -100.0f : refLevel;
    {
        QPainter p(&scopePixmap);
        QPen grid(Qt::gray, 1, Qt::DotLine, Qt::RoundCap, Qt::BevelJoin);
        p.setPen(grid);
        freqLabels.clear();
        const int count = vGrid.size();
        for (int i = 0; i < count; ++i) {
            const float x = g + vGrid[i] - 1.0f;
            p.drawLine(QPointF(x, 0), QPointF(x, ph - 1));
            freqLabels.append(lineOffsetKhz(i, count, e));
        }
        p.setFont(labelFont);
        for (float y : hGrid)
            p.drawLine(QPointF(0, y), QPointF(c - 1, y));

        paintSpectrum(p, c, ph);
        trackReference(c);
        paintPassband(p, c, ph, g, e);

        if (!text.isEmpty()) {
            p.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
            p.setPen(QColor(0, 255, 0));
            p.drawText(QRect(c - 100, 5, 100, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text);
            p.setFont(labelFont);
        }
        // The new waterfall row must use the same reference as the curve just drawn, so this
        // precedes scrollWaterfall().
        waterfallRef = refInUse;
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(0, ph - 1, c - 1, ph - 1);
    }
    scrollWaterfall();

    target.drawPixmap(0, 0, scopePixmap);
    target.drawImage(0, ph, waterfall);
    target.setPen(QPen(Qt::white, 1));
    target.setBrush(Qt::NoBrush);
    target.drawRect(QRect(QPoint(1, 1), QPoint(width() - 3, height() - 2)));
    // Labels go on the target, over the waterfall's top rows; drawn into the waterfall image they
    // would scroll down with it.
    if (!vGrid.isEmpty()) {
        target.setFont(labelFont);
        const QFontMetrics fm(labelFont);
        for (int i = 0; i < vGrid.size() && i < freqLabels.size(); ++i) {
            const QString s = labelText(freqLabels[i]);
            const int tw = fm.horizontalAdvance(s);
            const int left = int(g + vGrid[i] - 3.0f - float(tw) / 2.0f);
            target.drawText(QRect(left, ph + 1, int(float(tw) * 1.2f), fm.height()), Qt::AlignCenter, s);
        }
    }
}

void VScopeGL::paintGL()
{
    paintThroughImage(this, m_frame, [this](QPainter& p) { render(p); });
}

} // namespace kr530
