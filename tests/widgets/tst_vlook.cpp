/*
 * Checks how panels, the function bar, the frequency display, rich text buttons, the colour map
 * and font fitting differ between the two looks. A LookScope selects the look for the code after
 * it, so widgets and maps are built below it: they take their look at construction. The _data
 * slots supply the rows, with the expected fonts, style sheets, bands or colours as columns.
 * Results are read from widget properties or from the pixels of a grabbed picture. The band case
 * is plain arithmetic on static functions and selects no look; the last case holds maps of both
 * looks at the same time.
 */
#include "krtest.h"
#include "lookscope.h"
#include "pixelcount.h"
#include "vcolormap.h"
#include "vpanel.h"
#include "vrichtextpushbutton.h"
#include "vvfofrequencywidget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// Re-exports the button list and the title label as public, so that the cases can read their fonts
// directly. The inherited constructor keeps the panel itself unchanged.
class ProbePanel : public VPanel
{
public:
    using VPanel::VPanel;
    using VPanel::functionButtons;
    using VPanel::titleLabel;
};


// A code point from Unicode's private use area. As a first label it has to switch the bar to the
// icon font.
const QString kIcon = QString(QChar(0xF023));

} // namespace

using namespace uitest;

// Each case runs over both looks: the newer one (the default) and the older
// program's, which its main() makes current.
class TestVLook : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and then calls the slot without the _data suffix once for each
    // row added here. QFETCH finds a column by its name, so the names and types in both slots must
    // match.
    void panelAndTitleFont_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("newer") << false << "Ubuntu" << 18;
        QTest::newRow("older") << true << "DejaVu Sans Mono" << 16;
    }
    void panelAndTitleFont()
    {
        QFETCH(bool, older);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        LookScope look(older);
        ProbePanel panel(nullptr, nullptr, 0, 176, 800, 304);
        // The title label is checked as well as the panel, since a label can carry a font of its
        // own that differs from its parent's.
        for (const QFont& f : {panel.font(), panel.titleLabel->font()}) {
            QCOMPARE(f.family(), family);
            QCOMPARE(f.pointSize(), pointSize);
            QCOMPARE(f.weight(), int(QFont::Bold));
        }
    }

    // One font for the whole bar, chosen by its first label; later labels of
    // the other kind take it too.
    void functionBarFont_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("weight");
        const QStringList iconFirst = {kIcon, QStringLiteral("EXIT")};
        const QStringList textFirst = {QStringLiteral("EXIT"), kIcon};
        // An empty first label counts as text, so the icon that follows it does not bring in the
        // icon font.
        const QStringList emptyFirst = {QString(), kIcon};
        // Two looks times three kinds of first label give six rows. Only the text family depends
        // on the look; the icon rows expect the same font in both.
        for (bool older : {false, true}) {
            const char* name = older ? "older" : "newer";
            const QString textFamily = older ? "DejaVu Sans Mono" : "Ubuntu";
            QTest::addRow("%s, icon first", name) << older << iconFirst << "FontAwesome" << 20 << int(QFont::Normal);
            QTest::addRow("%s, text first", name) << older << textFirst << textFamily << 16 << int(QFont::Bold);
            QTest::addRow("%s, empty first", name) << older << emptyFirst << textFamily << 16 << int(QFont::Bold);
        }
    }
    void functionBarFont()
    {
        QFETCH(bool, older);
        QFETCH(QStringList, labels);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        QFETCH(int, weight);
        LookScope look(older);
        ProbePanel panel(nullptr, nullptr, 0, 176, 800, 304);
        panel.createFunctionButtons(labels);
        // Without this check an empty button list would pass, because the loop below would compare
        // nothing.
        QCOMPARE(panel.functionButtons.size(), labels.size());
        for (QPushButton* b : qAsConst(panel.functionButtons)) {
            QCOMPARE(b->font().family(), family);
            QCOMPARE(b->font().pointSize(), pointSize);
            QCOMPARE(b->font().weight(), weight);
        }
    }

    // The newer display sits on black boxes; the older one's digits and
    // points show the window beneath them.
    void frequencyDisplayBackground_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("digitSheet");
        QTest::addColumn<QString>("pointSheet");
        QTest::addColumn<QColor>("between");
        QTest::newRow("newer") << false
                               << "QPushButton{border:0px;color:white;padding:0px;background-color:rgb(0,0,0);}"
                               << "QLabel{border:0px;background:rgb(0,0,0);color:white;}" << QColor(Qt::black);
        QTest::newRow("older") << true
                               << "QPushButton{border:0px;color:white;padding:0px;background-color:rgba(0,0,0,0);}"
                               << "QLabel{border:0px;background:rgba(0,0,0,0);color:white;}" << QColor(Qt::red);
    }
    void frequencyDisplayBackground()
    {
        QFETCH(bool, older);
        QFETCH(QString, digitSheet);
        QFETCH(QString, pointSheet);
        QFETCH(QColor, between);
        LookScope look(older);
        QWidget host;
        // The host is larger than the display and painted red, so a transparent box shows red and
        // an opaque one shows black.
        host.resize(500, 120);
        host.setAutoFillBackground(true);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, Qt::red);
        host.setPalette(p);
        // Declared after its parent, so it is destroyed first and leaves the host's child list. In
        // the reverse order the host would try to delete an object that lives on the stack.
        VVFOFrequencyWidget r(&host, 8);
        r.posX = 20;
        r.posY = 20;
        r.spacing = 5;
        r.updateSize();
        r.setFrequency(14074000);
        // With -1 as the tune step all digits are expected to carry one and the same style sheet,
        // which the loop below relies on.
        r.setTuneStep(-1);
        r.redraw();

        for (QPushButton* d : qAsConst(r.digits))
            QCOMPARE(d->styleSheet(), digitSheet);
        QCOMPARE(r.mhzPoint->styleSheet(), pointSheet);
        QCOMPARE(r.khzPoint->styleSheet(), pointSheet);

        // grab() renders the host with its children without the window having to be shown.
        const QImage img = host.grab().toImage();
        // The corners of a digit's box and of a point's box hold no glyph.
        for (QWidget* w : {static_cast<QWidget*>(r.digits.at(3)), static_cast<QWidget*>(r.mhzPoint.data())}) {
            // The geometry is used directly as a position in the host's picture.
            const QRect g = w->geometry();
            // The samples lie one pixel inside two opposite corners. A box over 4 pixels each way
            // keeps both inside it and apart: at 5 pixels they fall on 1 and 3.
            QVERIFY(g.width() > 4 && g.height() > 4);
            QCOMPARE(QColor(img.pixel(g.topLeft() + QPoint(1, 1))), between);
            QCOMPARE(QColor(img.pixel(g.bottomRight() - QPoint(1, 1))), between);
        }
        // Between the digits: red beside them in both looks.
        QCOMPARE(QColor(img.pixel(5, 5)), QColor(Qt::red));
    }

    void buttonBands_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("tagTop");
        QTest::addColumn<int>("tagBottom");
        QTest::addColumn<int>("valueTop");
        QTest::addColumn<int>("valueBottom");
        // Half of 40 is 20: the value band runs from 20 to 39, and the tag band from 5 to 23. The
        // bands overlap in rows 20 to 23. At a height of 41 the half is still 20, so the last row,
        // 40, belongs to neither band.
        QTest::newRow("40 high") << 40 << 5 << 23 << 20 << 39;
        QTest::newRow("41 high: halves are whole") << 41 << 5 << 23 << 20 << 39;
        QTest::newRow("80 high") << 80 << 5 << 43 << 40 << 79;
    }
    void buttonBands()
    {
        QFETCH(int, height);
        QFETCH(int, tagTop);
        QFETCH(int, tagBottom);
        QFETCH(int, valueTop);
        QFETCH(int, valueBottom);
        const QRect tag = VRichTextPushButton::tagBand(150, height, 5);
        const QRect value = VRichTextPushButton::valueBand(150, height);
        // A QRect made from two points includes both corners, so a band 150 wide ends at x = 149.
        QCOMPARE(tag, QRect(QPoint(0, tagTop), QPoint(149, tagBottom)));
        QCOMPARE(value, QRect(QPoint(0, valueTop), QPoint(149, valueBottom)));
    }

    // A tag holding "<html>": its own markup in the newer look, plain text
    // in the tag colour in the older one. Neither look paints the swatch
    // but the newer.
    void htmlTagAndSwatch_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("newer") << false;
        QTest::newRow("older") << true;
    }
    void htmlTagAndSwatch()
    {
        QFETCH(bool, older);
        LookScope look(older);
        VRichTextPushButton button;
        button.resize(400, 80);
        // The markup asks for green while the tag colour argument is red, so the colour of the
        // painted pixels tells whether the markup was interpreted or printed as it stands.
        button.setText(1, QStringLiteral("<html><b><font color=\"#00ff00\">MMMM</font></b></html>"), 0xFFFF0000);
        // The second text is emptied so that only the tag can put coloured pixels into the
        // picture.
        button.setText(2, QString(), 0xFFFFFFFF);
        QImage img = button.grab().toImage();
        const QRect top(0, 0, 400, 40);
        QCOMPARE(countPixels(img, top, greenish) > 0, !older);
        QCOMPARE(countPixels(img, top, reddish) > 0, older);

        // The tag is cleared first; otherwise its green letters would be counted together with the
        // green swatch.
        button.setText(1, QString(), 0xFFFF0000);
        button.showSwatch = true;
        button.swatchColor = 0xFF00FF00;
        img = button.grab().toImage();
        // The button has 400 x 80 = 32000 pixels. The limit of 1000 asks for a filled area and not
        // just a few stray pixels.
        QCOMPARE(countPixels(img, button.rect(), greenish) > 1000, !older);
    }

    void jetZeroRule_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<int>("entry");   // -1: no colour (0)
        // In the newer look a value of exactly 0 gives no colour, wherever 0 lies in the range.
        // The older look scales it like other values: entry 255 at the top, entry 0 at the bottom.
        QTest::newRow("newer, 0 at the top") << false << 0.0f << -100.0f << 0.0f << -1;
        QTest::newRow("older, 0 at the top") << true << 0.0f << -100.0f << 0.0f << 255;
        QTest::newRow("newer, 0 at the bottom") << false << 0.0f << 0.0f << 145.0f << -1;
        QTest::newRow("older, 0 at the bottom") << true << 0.0f << 0.0f << 145.0f << 0;
        // With low equal to high there is no span to scale by, and both looks answer "no colour".
        QTest::newRow("newer, empty range") << false << 5.0f << 5.0f << 5.0f << -1;
        QTest::newRow("older, empty range") << true << 5.0f << 5.0f << 5.0f << -1;
        // -50 lies halfway between -100 and 0. Half of 255 is 127.5, and the expected entry is
        // 127, rounded down.
        QTest::newRow("older, middle") << true << -50.0f << -100.0f << 0.0f << 127;
        // Values far below the range are held at entry 0, which is a real colour and differs from
        // "no colour".
        QTest::newRow("older, below the range") << true << -1e30f << -100.0f << 0.0f << 0;
    }
    void jetZeroRule()
    {
        QFETCH(bool, older);
        QFETCH(float, value);
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(int, entry);
        LookScope look(older);
        const VColorMap map;
        // The one-argument overload reads a table entry directly. It is not called for -1, because
        // the conditional evaluates only the branch it takes.
        QCOMPARE(map.getColorJet256(value, low, high), entry < 0 ? 0u : map.getColorJet256(entry));
        QVERIFY(map.getColorJet256(0) != 0u);   // entry 0 is dark blue, not "no colour"
    }

    // The newer look fits a text measured as it is, the older one a pixel
    // wider: at the width where only the bare text fits, the older look
    // takes a smaller size.
    void fitFontSize_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("pad");          // the pad the width is made for
        QTest::addColumn<bool>("fullSize");    // the font's own size fits
        QTest::newRow("newer, bare width") << false << 0 << true;
        QTest::newRow("newer, padded width") << false << 1 << true;
        QTest::newRow("older, bare width") << true << 0 << false;
        QTest::newRow("older, padded width") << true << 1 << true;
    }
    void fitFontSize()
    {
        QFETCH(bool, older);
        QFETCH(int, pad);
        QFETCH(bool, fullSize);
        LookScope look(older);
        const QString text = QStringLiteral("14.200 MHz");
        const QFont font(QStringLiteral("DejaVu Sans"), 16, QFont::Normal);
        // Measures the text at the full 16 points, the size to be kept or reduced. If w were 110,
        // pad 0 would give a width of 115 + 3 = 118 and pad 1 a width of 116 + 3 = 119; such a
        // single pixel separates the two older rows.
        const int w = QFontMetrics(QFont(font.family(), 16, font.weight(), false)).boundingRect(text).width();
        // The smallest width that still takes the text plus `pad` pixels.
        const int width = int(float(w + pad) * 1.05f) + 3;
        const int size = VLook::current().fitFontSize(text, font, width);
        if (fullSize)
            QCOMPARE(size, 16);
        else
            QVERIFY2(size < 16 && size >= 7, qPrintable(QString::number(size)));
    }

    // A widget keeps the look it was built with.
    void widgetsKeepTheirLook()
    {
        // Built before the LookScope, so it takes the default look. It is queried only after the
        // older look has become current, which shows that the map does not look up the current
        // look on each call.
        std::unique_ptr<VColorMap> newerMap(new VColorMap);
        LookScope look(true);
        const VColorMap olderMap;
        QCOMPARE(newerMap->getColorJet256(0.0f, -100.0f, 0.0f), 0u);
        QCOMPARE(olderMap.getColorJet256(0.0f, -100.0f, 0.0f), olderMap.getColorJet256(255));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so moc's output has to be included here, after the
// class.
KR_TEST_MAIN_GUI(TestVLook)
#include "tst_vlook.moc"
