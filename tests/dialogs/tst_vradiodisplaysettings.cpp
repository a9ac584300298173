/*
 * Opens a three-page display menu, steps parameters and presses its page keys, and checks which
 * head buttons show a colour swatch and in what colour. Colours go from the parameter store
 * through the panel into packed 32-bit values held by the buttons, so a test writes the store and
 * the remembered page first, then builds the menu, then checks it inside the callback given to
 * run(). The store and the parent widget are shared by the tests, and init() resets the stored
 * state before each one.
 */
#include "dialogtest.h"
#include "vradiodisplaysettings.h"
#include "vrichtextpushbutton.h"

#include <QLabel>

using namespace dlgtest;

namespace {

// The display menu as the main window fills it.
class DisplayMenu : public VRadioDisplaySettings
{
public:
    DisplayMenu(QWidget* parent, VParamAdmin* store)
        : VRadioDisplaySettings(parent, store, 0, 0, 800, 480)
    {
        // Has to equal the key that the tests pass to rememberPage(), as they expect the menu to
        // open on the page saved under it.
        setObjectName(QStringLiteral("DISPLAY"));
        // Twenty entries fill the whole grid of 4 by 5, so cells 0, 5 and 10 are in use here too
        // and firstPageShowsNoSwatch() can look at them.
        appendParamList({"DISPLAY(1/3)",
                         {"fftave", "fftref", "fftdec", "fftpke", "fft_zoom_cw", "affftave", "affftref", "wfmove",
                          "wfref", "wf_map", "scope_style", "scope_ygrid_style", "scope_ratio", "bsline_width",
                          "bs_cntlnen", "param_color", "bllevel", "scr_saver", "scr_dim_time", "scr_off_time"},
                         "DISP_1",
                         0});
        // Each colour takes one row of five cells: the head, then red, green, blue and alpha. That
        // puts the heads at 0, 5 and 10 and, for example, the green of the fill colour at 5 + 2 =
        // 7.
        appendParamList({"DISPLAY(2/3)",
                         {"LINE COLOR", "bsline_color_r", "bsline_color_g", "bsline_color_b", "bsline_color_a",
                          "FILL COLOR", "bsfill_color_r", "bsfill_color_g", "bsfill_color_b", "bsfill_color_a",
                          "BWMK COLOR", "bwmarker_color_r", "bwmarker_color_g", "bwmarker_color_b",
                          "bwmarker_color_a"},
                         "DISP_2",
                         0});
        appendParamList({"DISPLAY(3/3)", {"show_rx_dbm", "wf_speed", "bandscope_3d"}, "DISP_3", 0});
    }
    using VFrame::currentPage;
    using VFrame::rows;
    using VFrame::columns;
    // The cast gives null for a button of another type and callers use the result directly, so i
    // must be the index of a filled cell.
    VRichTextPushButton* cell(int i) const { return qobject_cast<VRichTextPushButton*>(itemButton(i)); }
    // Finds the button by its object name and calls the handler directly, without a mouse event.
    // F2 is PREV and F3 is NEXT.
    void click(int f) { functionButtonClickEvent(findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(f))); }
};

// Shares its index with kHeads: colour 1 has the prefix bsfill_color_ and its head at cell 5. Both
// must follow the order of the second page.
const char* const kPrefixes[3] = {"bsline_color_", "bsfill_color_", "bwmarker_color_"};
const int kHeads[3] = {0, 5, 10};

} // namespace

class TestVRadioDisplaySettings : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;
    QWidget* parent = nullptr;

    // The letters a, r, g and b complete the prefix to the four parameter names. Call this before
    // the menu is built, so that its first paint already finds the colour.
    void setColour(int which, int a, int r, int g, int b)
    {
        const QString p = QString::fromLatin1(kPrefixes[which]);
        store->setParamItem("wparam", p + "a", a);
        store->setParamItem("wparam", p + "r", r);
        store->setParamItem("wparam", p + "g", g);
        store->setParamItem("wparam", p + "b", b);
    }

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new QWidget;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase()
    {
        // The parent goes first, so that a child still under it is destroyed while the store
        // exists.
        delete parent;
        delete store;
    }
    void init()
    {
        // A page remembered by an earlier test would otherwise decide where the next menu opens;
        // firstPageShowsNoSwatch() relies on starting without one.
        QFile::remove(menuContextFile());
        resetStore(store);
    }

    // Alpha is the top byte, then red, green and blue. Values are clamped, not masked: 256 becomes
    // 0xFF where masking would give 0x00, and -300 becomes 0.
    void packedColourLimitsEachComponent_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<quint32>("packed");
        QTest::newRow("all 255") << 255 << 255 << 255 << 255 << quint32(0xFFFFFFFFu);
        QTest::newRow("components in place") << 0x80 << 0x12 << 0x34 << 0x56 << quint32(0x80123456u);
        QTest::newRow("too large stays in its byte") << 255 << 0 << 256 << 0 << quint32(0xFF00FF00u);
        QTest::newRow("negative is 0") << -1 << 10 << 20 << -300 << quint32(0x000A1400u);
    }
    void packedColourLimitsEachComponent()
    {
        QFETCH(int, a);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(quint32, packed);
        QCOMPARE(VRadioDisplaySettings::packColor(a, r, g, b), packed);
    }

    // Opened on the remembered colour page, each head button shows its
    // colour at the first paint.
    void swatchesOnTheColourPage_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("band-scope line") << 0;
        QTest::newRow("band-scope fill") << 1;
        QTest::newRow("bandwidth marker") << 2;
    }
    void swatchesOnTheColourPage()
    {
        QFETCH(int, which);
        // 200 is 0xC8, so the packed value expected below is 0xC8010203.
        setColour(which, 200, 1, 2, 3);
        rememberPage("DISPLAY", 1);
        auto* menu = new DisplayMenu(parent, store);
        run<DisplayMenu>(menu, [which](DisplayMenu* m) {
            QCOMPARE(m->currentPage, 1);
            QCOMPARE(m->rows, 4);
            QCOMPARE(m->columns, 5);
            // The swatch appears with the paint, so events have to run before it can be checked.
            QVERIFY(QTest::qWaitFor([m, which] { return m->cell(kHeads[which])->showSwatch; }));
            QCOMPARE(m->cell(kHeads[which])->swatchColor, QRgb(0xC8010203u));
            for (int i = 0; i < 3; ++i)
                QVERIFY(m->cell(kHeads[i])->showSwatch);
            // Cell 1 is the red component of the line colour; components carry no swatch of their
            // own.
            QVERIFY(!m->cell(1)->showSwatch);
        });
    }

    void componentChangeRepaintsItsOwnSwatchOnly()
    {
        rememberPage("DISPLAY", 1);
        auto* menu = new DisplayMenu(parent, store);
        run<DisplayMenu>(menu, [this](DisplayMenu* m) {
            QVERIFY(QTest::qWaitFor([m] { return m->cell(5)->showSwatch; }));
            // Marker values that no paint would produce from the store by design of the test: if
            // the change refreshed these swatches as well, the markers would be overwritten.
            m->cell(0)->swatchColor = 0x11111111;
            m->cell(10)->swatchColor = 0x22222222;
            const int g = store->paramItem("wparam", "bsfill_color_g").value.toInt();
            m->setButtonIndex(7);   // "bsfill_color_g"
            // Steps down when green is already at 255, because a step up could not change it
            // there.
            m->changeParam(g >= 255 ? -1 : 1);
            const int now = store->paramItem("wparam", "bsfill_color_g").value.toInt();
            QVERIFY(now != g);
            // Green sits in bits 8 to 15: 0x80123456 shifted right by 8 and masked gives 0x34.
            QCOMPARE((m->cell(5)->swatchColor >> 8) & 0xFF, quint32(now));
            QCOMPARE(m->cell(0)->swatchColor, QRgb(0x11111111));
            QCOMPARE(m->cell(10)->swatchColor, QRgb(0x22222222));
        });
    }

    void leavingTheColourPageClearsTheSwatches_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("PREV") << 2;
        QTest::newRow("NEXT") << 3;
    }
    void leavingTheColourPageClearsTheSwatches()
    {
        QFETCH(int, key);
        setColour(0, 255, 255, 0, 0);
        rememberPage("DISPLAY", 1);
        auto* menu = new DisplayMenu(parent, store);
        run<DisplayMenu>(menu, [key](DisplayMenu* m) {
            QVERIFY(QTest::qWaitFor([m] { return m->cell(0)->showSwatch; }));
            // The menu starts on the middle page, so PREV and NEXT both leave it without passing
            // an end of the page list.
            m->click(key);
            QVERIFY(m->currentPage != 1);
            QVERIFY(QTest::qWaitFor([m] {
                return !m->cell(0)->showSwatch && !m->cell(5)->showSwatch && !m->cell(10)->showSwatch;
            }));
            // The colour is cleared along with the flag, so no old value stays in a button that
            // the new page reuses.
            QCOMPARE(m->cell(0)->swatchColor, QRgb(0));
            // The opposite key leads back, and the swatches must then be filled from the store
            // again.
            m->click(key == 2 ? 3 : 2);
            QCOMPARE(m->currentPage, 1);
            QVERIFY(QTest::qWaitFor([m] {
                return m->cell(0)->showSwatch && m->cell(5)->showSwatch && m->cell(10)->showSwatch;
            }));
            QCOMPARE(m->cell(0)->swatchColor, QRgb(0xFFFF0000u));
        });
    }

    void firstPageShowsNoSwatch()
    {
        auto* menu = new DisplayMenu(parent, store);
        run<DisplayMenu>(menu, [](DisplayMenu* m) {
            QCOMPARE(m->currentPage, 0);
            // There is no condition to wait for when nothing should appear, so the paint simply
            // gets 50 ms to happen.
            QTest::qWait(50);
            for (int i : kHeads)
                QVERIFY(!m->cell(i)->showSwatch);
        });
    }

    void instanceCountFollowsLivePanels()
    {
        // Starting from zero also shows that the menus of the earlier tests have been destroyed.
        QCOMPARE(VRadioDisplaySettings::instanceCount, 0);
        auto* a = new VRadioDisplaySettings(parent, store, 0, 0, 800, 480);
        auto* b = new VRadioDisplaySettings(parent, store, 0, 0, 800, 480);
        QCOMPARE(VRadioDisplaySettings::instanceCount, 2);
        delete a;
        delete b;
        QCOMPARE(VRadioDisplaySettings::instanceCount, 0);
    }
};

KR_TEST_MAIN_GUI(TestVRadioDisplaySettings)
#include "tst_vradiodisplaysettings.moc"
