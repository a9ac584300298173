/*
 * Checks when a text button repaints and in which colours it draws its tag, value and swatch, and
 * how a list delegate paints HTML items. The number passed to setText() picks the part to set: 1
 * the tag, 2 the value, 3 both at once. Repaints are counted by an event filter on a shown button,
 * while colours are read from grabbed pictures by counting greenish or reddish pixels in a given
 * area.
 */
#include "htmldelegate.h"
#include "krtest.h"
#include "pixelcount.h"
#include "vrichtextpushbutton.h"

#include <QImage>
#include <QListWidget>

namespace {

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the button. True would swallow the paint, so the button
        // would be counted but not drawn.
        return false;
    }
};

} // namespace

using namespace uitest;

class TestVRichTextPushButton : public QObject
{
    Q_OBJECT

private slots:
    void repaintsOnlyOnChange()
    {
        VRichTextPushButton button;
        button.resize(150, 80);
        button.setText(3, QStringLiteral("AGC"), 0xFFFFFFFF);
        PaintCounter counter;
        button.installEventFilter(&counter);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(krtest::waitFor([&] { return counter.paints > 0; }));   // the first picture is done
        QCOMPARE(button.tag(), QStringLiteral("AGC"));
        QCOMPARE(button.value(), QStringLiteral("AGC"));
        // Runs paints still queued from showing the window; one that came after the reset would
        // look like a repaint caused by the unchanged text.
        QCoreApplication::processEvents();
        counter.paints = 0;
        button.setText(3, QStringLiteral("AGC"), 0xFFFFFFFF);
        // A repaint asked for with update() arrives later through the event loop, so a check
        // straight after setText() would pass even with one pending.
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);

        button.setText(2, QStringLiteral("FAST"), 0xFFFF0000);
        QVERIFY(krtest::waitFor([&] { return counter.paints > 0; }));
        QCOMPARE(button.tag(), QStringLiteral("AGC"));
        QCOMPARE(button.value(), QStringLiteral("FAST"));
        QCOMPARE(button.valueRgb(), 0xFFFF0000u);

        counter.paints = 0;
        button.setText(1, QStringLiteral("AGC"), 0xFF00FF00);   // colour alone changed
        QVERIFY(krtest::waitFor([&] { return counter.paints > 0; }));
    }

    void swatchShowsCheckerboardThroughTransparentColour_data()
    {
        QTest::addColumn<uint>("colour");
        QTest::addColumn<bool>("checkerboard");
        QTest::newRow("opaque") << 0xFFFF0000u << false;
        // Alpha 0x80 is 128 of 255, so about half of the board shows through and neighbouring
        // squares differ; with alpha 0xFF both pixels are the same red.
        QTest::newRow("half transparent") << 0x80FF0000u << true;
    }
    void swatchShowsCheckerboardThroughTransparentColour()
    {
        QFETCH(uint, colour);
        QFETCH(bool, checkerboard);
        VRichTextPushButton button;
        button.resize(120, 80);
        button.setText(3, QString(), 0xFFFFFFFF);
        button.showSwatch = true;
        button.swatchColor = colour;
        const QImage img = button.grab().toImage();
        // Above the tag band: square (0,0) is grey, square (1,0) white.
        const QColor inGrey(img.pixel(3, 2));
        const QColor inWhite(img.pixel(13, 2));
        QCOMPARE(inGrey != inWhite, checkerboard);
        // Bare grey or white has equal red and green, so more red than green proves the swatch
        // colour was laid over the square.
        QVERIFY(inGrey.red() > inGrey.green());
    }

    void htmlTagUsesItsOwnMarkup()
    {
        VRichTextPushButton button;
        button.resize(200, 80);
        button.setText(1, QStringLiteral("<html><body><span style=\"color:#00ff00;font-size:20pt\">"
                                         "MMMM</span></body></html>"),
                       0xFFFF0000);
        button.setText(2, QString(), 0xFFFFFFFF);
        const QImage img = button.grab().toImage();
        const QRect top(0, 0, 200, 40);
        QVERIFY(countPixels(img, top, greenish) > 0);
        // The red passed to setText() must not show, because the markup names its own green.
        QCOMPARE(countPixels(img, top, reddish), 0);

        button.setText(1, QStringLiteral("MMMM"), 0xFFFF0000);   // plain: the tag colour counts
        const QImage plain = button.grab().toImage();
        QVERIFY(countPixels(plain, top, reddish) > 0);
        QCOMPARE(countPixels(plain, top, greenish), 0);
    }

    void delegateDrawsSelectedItemInHighlightedTextColour()
    {
        QListWidget list;
        list.resize(300, 200);
        QPalette pal = list.palette();
        // Both colour groups are set, as the list may be drawn with or without the window being
        // active.
        pal.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0, 255, 0));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 255, 0));
        pal.setColor(QPalette::Highlight, Qt::black);
        list.setPalette(pal);
        auto* delegate = new HtmlDelegate;
        list.setItemDelegate(delegate);
        list.addItem(QStringLiteral("<b>MMMMMM</b> net"));
        list.addItem(QStringLiteral("<b>WWWWWW</b> other"));
        list.setCurrentRow(0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage img = list.viewport()->grab().toImage();
        const QRect first = list.visualItemRect(list.item(0));
        const QRect second = list.visualItemRect(list.item(1));
        QVERIFY(countPixels(img, first, greenish) > 0);
        QCOMPARE(countPixels(img, second, greenish), 0);
        // The hint follows the HTML document, not the markup text.
        const QSize hint = delegate->sizeHint(QStyleOptionViewItem(), list.model()->index(0, 0));
        QVERIFY(hint.height() > 0);
        // The view does not take ownership of a delegate and this one has no parent, so the test
        // detaches it and deletes it itself.
        list.setItemDelegate(nullptr);
        delete delegate;
    }
};

KR_TEST_MAIN_GUI(TestVRichTextPushButton)
#include "tst_vrichtextpushbutton.moc"
