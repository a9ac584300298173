/*
 * Checks three widgets through their own fields and methods: a frequency readout whose digits and
 * points are children of a host widget, a frequency widget with ten digits of its own, and a
 * display of two filter passbands. The readout tests fix position, font and step, call
 * setFrequency() and redraw(), and read the result back from the host, because the setter alone
 * leaves the shown text as it was. The filter tests either compare the stored edges after
 * setFpass() or paint the widget into an image and probe single pixels. Widgets are built afresh
 * in every test, so the tests share no state and may run in any order.
 */
#include "krtest.h"
#include "vtwinfilterwidget.h"
#include "vvfofrequencywidget.h"
#include "vvfofreqwidget.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

namespace {

// The readout as shown: visible digits and points from left to right.
QString shownText(QWidget& host)
{
    // The readout puts its digits and points directly into the host, so the host is searched and
    // deeper children are left out. isHidden() is used because isVisible() would be false for all
    // of them while the host itself is not shown.
    QList<QWidget*> parts;
    for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)))
            parts.append(w);
    // findChildren() follows the order of the child list, not the position on screen, so the parts
    // are sorted by their left edge before their texts are joined.
    std::sort(parts.begin(), parts.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QString text;
    for (QWidget* w : parts) {
        // The list holds just buttons and labels, so whatever is not a button can be used as a
        // label without a null test.
        if (auto* b = qobject_cast<QPushButton*>(w))
            text += b->text();
        else
            text += qobject_cast<QLabel*>(w)->text();
    }
    return text;
}

// Brings a readout to the common starting state. Position, spacing and font are in place before
// updateSize() is called, and the tuning step goes to digit 0. The caller still has to set a
// frequency and call redraw().
void setUpReadout(VVFOFrequencyWidget& r)
{
    r.posX = 100;
    r.posY = 40;
    r.spacing = 5;
    r.setFont(QFont("Bahnschrift SemiBold SemiConden", 42, QFont::Bold));
    r.updateSize();
    r.setTuneStep(0);
}

// Renders the widget into an image of its own size, so image coordinates equal widget coordinates.
// The magenta ground keeps an area the widget did not paint from passing as its black background.
QImage paint(QWidget& w)
{
    // With this format pixel() returns opaque values, which compare equal to what qRgb() gives.
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

} // namespace

class TestVfoDisplays : public QObject
{
    Q_OBJECT
private slots:
    void readoutText_data()
    {
        // The type of the values must match the column exactly, hence the u suffix on the
        // frequencies.
        QTest::addColumn<uint>("hz");
        QTest::addColumn<QString>("text");
        QTest::newRow("20 m") << 14074000u << "14.074.000";
        // Below 100 MHz the readout keeps eight digits and fills up with zeros: 7074000 becomes
        // 07.074.000. Higher frequencies add characters on the left.
        QTest::newRow("40 m, leading zero") << 7074000u << "07.074.000";
        QTest::newRow("medium wave") << 639000u << "00.639.000";
        QTest::newRow("6 m") << 50313000u << "50.313.000";
        QTest::newRow("air band") << 121400000u << "121.400.000";
        QTest::newRow("2 m") << 145000000u << "145.000.000";
        QTest::newRow("top of the plan") << 1004000000u << "1004.000.000";
    }
    void readoutText()
    {
        QFETCH(uint, hz);
        QFETCH(QString, text);
        QWidget host;
        VVFOFrequencyWidget r(&host, 8);
        setUpReadout(r);
        r.setFrequency(hz);
        r.redraw();
        QCOMPARE(shownText(host), text);
    }

    // Takes one readout from 7.074 MHz to 121.4 MHz and back to 14.074 MHz. The total size must
    // stay the same when the ninth digit appears, so the digits have to become narrower, and they
    // must regain their width afterwards.
    void moreDigitsKeepTheWidth()
    {
        QWidget host;
        VVFOFrequencyWidget r(&host, 8);
        setUpReadout(r);
        r.setFrequency(7074000);
        r.redraw();
        const int width = r.totalWidth;
        const int height = r.totalHeight;
        auto rightEdge = [&]() {
            int right = 0;
            for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!w->isHidden())
                    right = std::max(right, w->geometry().right());
            return right;
        };
        // right() is the last pixel column inside an element, that is left + width - 1, so it has
        // to be strictly less than posX + width.
        QVERIFY(rightEdge() < r.posX + width);
        const int eightDigitWidth = r.digits[0]->width();

        r.setFrequency(121400000);
        r.redraw();
        QCOMPARE(r.totalWidth, width);
        QCOMPARE(r.totalHeight, height);
        QVERIFY(rightEdge() < r.posX + width);
        QVERIFY(r.digits[0]->width() < eightDigitWidth);
        // Indexes count from the right: digits[0] is the 1 Hz digit and digits[8] the leftmost of
        // nine, which must start exactly at posX, here 100.
        QCOMPARE(r.digits[8]->geometry().left(), r.posX);
        // Every digit has the same width; nothing overlaps.
        for (int n = 0; n < 9; ++n)
            QCOMPARE(r.digits[n]->width(), r.digits[0]->width());
        for (int n = 0; n < 8; ++n)
            QVERIFY(r.digits[n]->geometry().left() > r.digits[n + 1]->geometry().right());
        // The narrower digits use a font that fits them.
        const QFont f = r.digits[0]->font();
        QVERIFY(QFontMetrics(f).horizontalAdvance('0') <= r.digits[0]->width());

        // Back below 100 MHz: eight digits of the full width again.
        r.setFrequency(14074000);
        r.redraw();
        QCOMPARE(shownText(host), QString("14.074.000"));
        QCOMPARE(r.digits[0]->width(), eightDigitWidth);
    }

    // setTuneStep() restyles the digits at once, without redraw(), and must give the previous
    // digit its normal style back. The two ends of the range differ: 8 is ignored and step 1
    // stays, while -1 is accepted and leaves no digit inverted.
    void tuningStepInvertsADigit()
    {
        QWidget host;
        VVFOFrequencyWidget r(&host, 8);
        QCOMPARE(r.tuneStep, 7);
        QCOMPARE(r.digits[7]->styleSheet(), r.invertedStyle);
        r.setTuneStep(3);
        QCOMPARE(r.digits[3]->styleSheet(), r.invertedStyle);
        QCOMPARE(r.digits[7]->styleSheet(), r.normalStyle);
        r.setTuneStep(1);
        QCOMPARE(r.digits[3]->styleSheet(), r.normalStyle);
        QCOMPARE(r.digits[1]->styleSheet(), r.invertedStyle);
        r.setTuneStep(8);   // beyond the last digit: ignored
        QCOMPARE(r.tuneStep, 1);
        r.setTuneStep(-1);
        QCOMPARE(r.tuneStep, -1);
        for (QPushButton* b : r.digits)
            QCOMPARE(b->styleSheet(), r.normalStyle);
    }

    // The inverted digit is the one of the tuning step, also once the readout
    // has grown a ninth digit from 100 MHz up.
    void stepDigitAtFrequency_data()
    {
        QTest::addColumn<uint>("hz");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stepDigit");
        // The step is a digit index from the right: in 14.074.000 step 3 is the 4, and in
        // 145.000.000 step 7 is the 4 as well, with the ninth digit to its left.
        QTest::newRow("20 m, 1 kHz") << 14074000u << 3 << "14.074.000" << "4";
        QTest::newRow("40 m, 10 MHz digit is the leading zero") << 7074000u << 7 << "07.074.000" << "0";
        QTest::newRow("air band, 1 MHz") << 121400000u << 6 << "121.400.000" << "1";
        QTest::newRow("air band, 100 kHz") << 121400000u << 5 << "121.400.000" << "4";
        QTest::newRow("2 m, 10 MHz") << 145000000u << 7 << "145.000.000" << "4";
        QTest::newRow("2 m, 1 Hz") << 145000001u << 0 << "145.000.001" << "1";
    }
    void stepDigitAtFrequency()
    {
        QFETCH(uint, hz);
        QFETCH(int, step);
        QFETCH(QString, text);
        QFETCH(QString, stepDigit);
        QWidget host;
        VVFOFrequencyWidget r(&host, 8);
        setUpReadout(r);
        // The step is set before the frequency, so the rows from 100 MHz up check that the
        // inversion stays on its digit while the readout grows.
        r.setTuneStep(step);
        r.setFrequency(hz);
        r.redraw();
        QCOMPARE(shownText(host), text);
        // The count catches both a missing inversion and a second one left behind. Hidden digits
        // are skipped, as the user cannot see their style.
        int inverted = 0;
        for (int n = 0; n < r.digits.size(); ++n) {
            if (r.digits[n]->isHidden() || r.digits[n]->styleSheet() != r.invertedStyle)
                continue;
            ++inverted;
            QCOMPARE(n, step);
            QCOMPARE(r.digits[n]->text(), stepDigit);
        }
        QCOMPARE(inverted, 1);
    }

    void changesWaitForRedraw()
    {
        QWidget host;
        VVFOFrequencyWidget r(&host, 8);
        setUpReadout(r);
        r.setFrequency(14074000);
        r.redraw();
        r.setFrequency(7074000);
        QCOMPARE(shownText(host), QString("14.074.000"));

        // While hidden, redraw places the elements but keeps the old digits.
        r.hide();
        r.posX = 20;
        r.geometryPending = true;
        r.redraw();
        QCOMPARE(r.digits[7]->x(), 20);
        // Digit 6 is the 4 of 14.074.000 and would be the 7 of 07.074.000, so it tells whether the
        // hidden redraw touched the texts.
        QCOMPARE(r.digits[6]->text(), QString("4"));
        // The frequency is not set again: the value stored before hide() has to appear with the
        // first redraw() after show().
        r.show();
        r.redraw();
        QCOMPARE(shownText(host), QString("07.074.000"));
    }

    void freqWidgetHidesLeadingDigits_data()
    {
        QTest::addColumn<qint64>("hz");
        QTest::addColumn<QString>("visible");   // digits 0..9, 1 = shown
        // This widget indexes its digits from the left, so digits[0] is the 1 GHz digit and
        // digits[9] the 1 Hz digit. The seven digits from 1 MHz down stay visible even for zero.
        QTest::newRow("40 m") << qint64(7074000) << "0001111111";
        QTest::newRow("20 m") << qint64(14074000) << "0011111111";
        QTest::newRow("2 m") << qint64(145000000) << "0111111111";
        QTest::newRow("23 cm") << qint64(1296000000) << "1111111111";
        QTest::newRow("negative is zero") << qint64(-5) << "0001111111";
    }
    void freqWidgetHidesLeadingDigits()
    {
        QFETCH(qint64, hz);
        QFETCH(QString, visible);
        VVfoFreqWidget w;
        w.setFrequency(hz);
        QString v;
        QString digits;
        // Texts are collected from hidden digits too. They hold the leading zeros, so 7074000
        // reads 0007074000 while the first three digits are hidden.
        for (VVfoFreqChar* c : w.digits) {
            v += c->isHidden() ? '0' : '1';
            digits += c->text();
        }
        QCOMPARE(v, visible);
        QCOMPARE(digits, QString("%1").arg(std::max<qint64>(hz, 0), 10, 10, QChar('0')));
    }

    // setSelectedDigit() counts from the 1 Hz digit, so n selects digits[9 - n]: 0 gives digits[9]
    // and 3 gives digits[6]. The value -1 clears the selection.
    void freqWidgetSelection()
    {
        VVfoFreqWidget w;
        w.setSelectedDigit(0);
        QVERIFY(w.digits[9]->selected);
        QCOMPARE(w.digits[9]->objectName(), QString("1Hz"));
        w.setSelectedDigit(3);
        QVERIFY(w.digits[6]->selected);
        QVERIFY(!w.digits[9]->selected);
        w.setSelectedDigit(-1);
        for (VVfoFreqChar* c : w.digits)
            QVERIFY(!c->selected);

        QSignalSpy spy(&w, &VVfoFreqWidget::sig_OnDigitClicked);
        w.digits[2]->click();
        QCOMPARE(spy.count(), 1);
        // The signal reports the index within digits, counted from the left, which is the opposite
        // direction to the argument of setSelectedDigit().
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        w.mhzPoint->click();   // a point is not a digit
        QCOMPARE(spy.count(), 1);
    }

    void freqWidgetLowerDigitsAreSmaller()
    {
        VVfoFreqWidget w;
        QFont f("DejaVu Sans", 30, QFont::Bold);
        w.setFont(f);
        w.resize(400, 60);
        w.updateSize();
        // 30 * 0.65 is 19.5 and is cut to 19 points, so textTop must be 30 - 19 = 11. The leading
        // digit keeps the full 30 points.
        QCOMPARE(w.digits[7]->font().pointSize(), int(30 * 0.65));
        QCOMPARE(w.digits[7]->textTop, 30 - int(30 * 0.65));
        QCOMPARE(w.digits[0]->font().pointSize(), 30);
        QCOMPARE(w.digits[5]->height(), 60);
    }

    // The first argument of setFpass() is a bit mask: 1 names filter1, 2 names filter2, 3 both and
    // 0 neither. Edges are limited to the range of the widget, by default 50 to 3600, so 5000
    // becomes 3600 and 0 becomes 50.
    void twinFilterLimitsEdges()
    {
        VTwinFilterWidget w;
        w.setFpass(3, vnnamespace::vtwinfilter_fp_t(100.0f, 5000.0f));
        QCOMPARE(w.filter1, vnnamespace::vtwinfilter_fp_t(100.0f, 3600.0f));
        QCOMPARE(w.filter2, vnnamespace::vtwinfilter_fp_t(100.0f, 3600.0f));
        w.setFpass(2, vnnamespace::vtwinfilter_fp_t(0.0f, 2000.0f));
        QCOMPARE(w.filter1, vnnamespace::vtwinfilter_fp_t(100.0f, 3600.0f));
        QCOMPARE(w.filter2, vnnamespace::vtwinfilter_fp_t(50.0f, 2000.0f));
        w.setFpass(0, vnnamespace::vtwinfilter_fp_t(500.0f, 600.0f));
        QCOMPARE(w.filter2, vnnamespace::vtwinfilter_fp_t(50.0f, 2000.0f));
    }

    // The edges as two numbers, against a range that starts below zero (an
    // AM filter's); and both titles from one text.
    void twinFilterEdgesAndTitle()
    {
        VTwinFilterWidget w;
        w.minFreq = -5000.0f;
        w.maxFreq = 5000.0f;
        w.setFpass(1, -6000.0f, 3000.0f);
        QCOMPARE(w.filter1, vnnamespace::vtwinfilter_fp_t(-5000.0f, 3000.0f));
        // 9000 is cut to maxFreq, while -100 lies inside the widened range and stays. Mask 2 must
        // leave the edges of filter1 alone.
        w.setFpass(2, -100.0f, 9000.0f);
        QCOMPARE(w.filter2, vnnamespace::vtwinfilter_fp_t(-100.0f, 5000.0f));
        QCOMPARE(w.filter1, vnnamespace::vtwinfilter_fp_t(-5000.0f, 3000.0f));
        w.setTitle(QStringLiteral("FIL2"));
        QCOMPARE(w.title, QStringLiteral("FIL2"));
        QCOMPARE(w.subtitle, QStringLiteral("FIL2"));
    }

    void twinFilterPassbandGeometry()
    {
        VTwinFilterWidget w;
        // Texts and index squares are switched off so that they cannot cover the pixels probed
        // below.
        w.showIndex = w.showEdges = w.showTitle = w.showSubtitle = false;
        w.resize(355, 80);   // 10 Hz per pixel from 50 Hz
        w.filter1 = vnnamespace::vtwinfilter_fp_t(300.0f, 2500.0f);   // x 25..245
        w.filter2 = vnnamespace::vtwinfilter_fp_t(3000.0f, 3400.0f);  // x 295..335
        const QImage img = paint(w);
        // The axis lies one text height above the bottom edge. That height depends on the fonts
        // installed, so it is measured from the widget's font instead of being written as a
        // number.
        const int th = QFontMetrics(w.font).boundingRect("FILTER 10000").height();
        const float base = 80.0f - th;
        // Matches the brownish fill by ranges. The pure blue and red outlines, the black
        // background and the white lines all fail one of the conditions, so outlines do not count
        // as fill.
        auto filled = [](QRgb c) { return qRed(c) > 90 && qGreen(c) > 40 && qGreen(c) < qRed(c) && qBlue(c) < 40; };

        // Filter 1: a trapezoid whose slopes span 15 px; at half height it
        // runs from a + 7.5 to b - 7.5 (outline aside).
        const int y = int(base / 2);
        // The scan stops at 280, before filter 2 begins at 295. If no fill is found, first stays
        // -1 and the check on it fails.
        int first = -1, last = -1;
        for (int x = 0; x < 280; ++x)
            if (filled(img.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
            }
        QVERIFY2(first >= 25 + 7 && first <= 25 + 7 + 4, qPrintable(QString::number(first)));
        QVERIFY2(last <= 245 - 7 && last >= 245 - 7 - 4, qPrintable(QString::number(last)));
        // Filter 2 lies inset by the line width, with a red outline.
        bool red = false;
        for (int x = 290; x < 340; ++x)
            red = red || img.pixel(x, y) == qRgb(255, 0, 0);
        QVERIFY(red);
        // Outside both passbands: background only (above the axis).
        QCOMPARE(img.pixel(10, y), qRgb(0, 0, 0));
        // Column 270 lies in the gap between the end of filter 1 at 245 and the start of filter 2
        // at 295.
        QCOMPARE(img.pixel(270, y), qRgb(0, 0, 0));
        // The white axis line and the centre mark.
        QCOMPARE(img.pixel(100, int(base + 2.0f)), qRgb(255, 255, 255));
        // Column 177 is the middle of the 355 pixels.
        QCOMPARE(img.pixel(177, int(base - 5)), qRgb(255, 255, 255));
    }

    // A passband of 20 px has no room for two slopes of 15 px, so each must shrink to 9.5 px. The
    // shape then ends in a point instead of having slopes that cross.
    void narrowPassbandKeepsAPointedTop()
    {
        VTwinFilterWidget w;
        w.showIndex = w.showEdges = w.showTitle = w.showSubtitle = false;
        w.resize(355, 80);
        w.filter1 = vnnamespace::vtwinfilter_fp_t(1000.0f, 1200.0f);   // x 95..115: 20 px
        w.filter2 = vnnamespace::vtwinfilter_fp_t(3000.0f, 3400.0f);
        const QImage img = paint(w);
        // Slopes of (20 - 1) / 2: they meet near x = 105 just under the top.
        bool nearTop = false;
        for (int x = 100; x <= 110; ++x)
            nearTop = nearTop || img.pixel(x, 4) == qRgb(0, 0, 255);
        QVERIFY(nearTop);
        // Columns 90 and 120 are 5 px outside the passband, so nothing of the shape may reach
        // them.
        QCOMPARE(img.pixel(90, 4), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(120, 4), qRgb(0, 0, 0));
    }

    // The index square takes the colour of the active filter. Painting the same widget twice shows
    // that a changed activeFilter takes effect with the next paint, without a setter.
    void twinFilterIndexAndActiveFilter()
    {
        VTwinFilterWidget w;
        w.resize(355, 80);
        w.showEdges = w.showTitle = w.showSubtitle = false;
        QImage img = paint(w);
        QCOMPARE(img.pixel(10, 20), qRgb(0, 0, 255));   // square of filter 1, blue
        w.activeFilter = 1;
        img = paint(w);
        QCOMPARE(img.pixel(10, 20), qRgb(255, 0, 0));
    }
};

KR_TEST_MAIN_GUI(TestVfoDisplays)
#include "tst_vfodisplays.moc"
