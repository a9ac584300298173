#include "../widgets/lookscope.h"
#include "krtest.h"
#include "vformparts.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QWidget>

namespace {

// Pixels of the key's face colour, rgb(30, 30, 30).
bool face(QRgb c)
{
    return qAbs(qRed(c) - 30) <= 2 && qAbs(qGreen(c) - 30) <= 2 && qAbs(qBlue(c) - 30) <= 2;
}

struct Borders
{
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Border widths of a rendered key: the pixels before the face, counted
// inwards from each edge along the middle column and row.
Borders measure(const QImage& img)
{
    Borders b;
    const int cx = img.width() / 2;
    const int cy = img.height() / 2;
    while (b.top < img.height() && !face(img.pixel(cx, b.top)))
        ++b.top;
    while (b.bottom < img.height() && !face(img.pixel(cx, img.height() - 1 - b.bottom)))
        ++b.bottom;
    while (b.left < img.width() && !face(img.pixel(b.left, cy)))
        ++b.left;
    while (b.right < img.width() && !face(img.pixel(img.width() - 1 - b.right, cy)))
        ++b.right;
    return b;
}

} // namespace

// The row of function keys both main windows build, drawn in each look.
class TestVFormParts : public QObject
{
    Q_OBJECT

private slots:
    void pressedFunctionKeyBorders_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("topLeft");
        QTest::addColumn<int>("bottomRight");
        QTest::newRow("newer, up") << false << false << 1 << 2;
        QTest::newRow("newer, pressed: colours only") << false << true << 1 << 2;
        QTest::newRow("older, up") << true << false << 1 << 2;
        QTest::newRow("older, pressed: widths turned over") << true << true << 2 << 1;
    }
    void pressedFunctionKeyBorders()
    {
        QFETCH(bool, older);
        QFETCH(bool, pressed);
        QFETCH(int, topLeft);
        QFETCH(int, bottomRight);
        LookScope look(older);
        QWidget window;
        window.resize(800, 480);
        QWidget* rowWidget = nullptr;
        QHBoxLayout* rowLayout = nullptr;
        QPushButton* keys[5] = {};
        vformparts::functionKeys(&window, &rowWidget, &rowLayout, keys);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty key: only the face and its borders are drawn.
        keys[2]->setText(QString());
        keys[2]->setDown(pressed);
        const QImage img = keys[2]->grab().toImage();
        QVERIFY(!img.isNull());
        const Borders b = measure(img);
        QCOMPARE(b.top, topLeft);
        QCOMPARE(b.left, topLeft);
        QCOMPARE(b.bottom, bottomRight);
        QCOMPARE(b.right, bottomRight);
    }
};

KR_TEST_MAIN_GUI(TestVFormParts)
#include "tst_vformparts.moc"
