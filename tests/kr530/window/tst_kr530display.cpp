#include "keynode.h"
#include "vcommandqueue.h"
#include "krtest.h"

#include "glwidgets.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "olderstore.h"
#include "vdrawscopegl.h"
#include "vlabelfit.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vradioinputdev.h"
#include "vscopegl.h"
#include "vvfofrequencywidget.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

using kr530::MainWidget;

namespace {

const QString W = QStringLiteral("wparam");

// The window with its tick stopped: each case runs ticks itself.
struct Window
{
    std::unique_ptr<MainWidget> w{new MainWidget};
    Window()
    {
        w->displayTimer->stop();
        w->slot_timerUpdate();   // the first tick
    }
    MainWidget* operator->() const { return w.get(); }
    VParamAdmin* store() const { return w->paramAdmin(); }
    void set(const QString& name, const QVariant& v, const QString& group = W) const
    {
        store()->setParamItem(group, name, v);
    }
    void tick() const { w->slot_timerUpdate(); }
    kr530::vradio_passband_words_t words() const { return kr530::vradio_passband_words(); }
    uint32_t word(int i) const { return w->radio->regs.word[i].load(); }
};

} // namespace

// The display tick's store-to-screen steps on the older window offscreen.
class TestKr530Display : public QObject
{
    Q_OBJECT
    std::unique_ptr<krtest::KeyNode> m_keys;   // the front panel's key node

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        // The key node the input worker reads, before a window opens it.
        m_keys.reset(new krtest::KeyNode);
        QVERIFY(m_keys->isOpen());
    }
    void cleanupTestCase() { m_keys.reset(); }

    // The first tick only resets the scope and the meters; the second draws
    // the store.
    void firstTickOnlyResets()
    {
        std::unique_ptr<MainWidget> w(new MainWidget);
        w->displayTimer->stop();
        w->paramAdmin()->setParamItem(W, "nre", 1);
        w->slot_timerUpdate();
        QVERIFY(!w->firstTick);
        QCOMPARE(w->bandScope->text, QStringLiteral("IDLE"));
        QCOMPARE(w->buttonMaps.at(0).last, -1);
        QCOMPARE(w->dispItem.vm, -1);
        QCOMPARE(w->shownFilter.index, -1);
        w->slot_timerUpdate();
        QCOMPARE(w->buttonMaps.at(0).last, 1);
        QVERIFY(w->dispItem.vm != -1);
        QVERIFY(w->shownFilter.index != -1);
    }

    // Which record the VFO area shows: split with transmit the back VFO and
    // the other letter, unless a tuner cycle runs.
    void vfoAreaShowsTheTransmitVfo_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("atu");
        QTest::addColumn<int>("vi");
        QTest::addColumn<unsigned>("main");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<unsigned>("back");
        QTest::newRow("receive") << 0 << 1 << 0 << 0 << 7100000u << "A" << 14200000u;
        QTest::newRow("transmit, no split") << 1 << 0 << 0 << 0 << 7100000u << "A" << 14200000u;
        QTest::newRow("split transmit") << 1 << 1 << 0 << 0 << 14200000u << "B" << 7100000u;
        QTest::newRow("split transmit from B") << 1 << 1 << 0 << 1 << 14200000u << "A" << 7100000u;
        QTest::newRow("split transmit, tuner cycle") << 1 << 1 << 1 << 0 << 7100000u << "A" << 14200000u;
    }
    void vfoAreaShowsTheTransmitVfo()
    {
        QFETCH(int, tx);
        QFETCH(int, split);
        QFETCH(int, atu);
        QFETCH(int, vi);
        QFETCH(unsigned, main);
        QFETCH(QString, letter);
        QFETCH(unsigned, back);
        Window w;
        disp_item_t d = w->dispItem;
        d.vm = 0;
        d.vi = vi;
        d.front.freq = 7100000;
        d.front.mode = 2;
        d.back.freq = 14200000;
        d.back.mode = 3;
        d.tx = tx;
        d.sple = split;
        d.atuTuning = atu;
        w->showVfoMemoItems(d);
        QCOMPARE(w->mainVfoDisplay->frequency, main);
        QCOMPARE(w->backVfoDisplay->frequency, back);
        QCOMPARE(w->ui->pushButton_frontVI->text(), letter);
        QCOMPARE(w->ui->pushButton_backVI->text(), letter == "A" ? QStringLiteral("B") : QStringLiteral("A"));
        QCOMPARE(w->ui->pushButton_frontMode->text(), main == 7100000u ? QStringLiteral("USB") : QStringLiteral("U-DIG"));
    }

    // Both VFO rows name every mode of the older radio by its own list:
    // mode 7 is NFM (the older radio has no SAM and no WFM).
    void modeNamesOnBothVfoRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        const char* const names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "NFM"};
        for (int m = 0; m < 8; ++m)
            QTest::addRow("%d %s", m, names[m]) << m << QString::fromLatin1(names[m]);
    }
    void modeNamesOnBothVfoRows()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        Window w;
        w.set("vi", 0);
        w.set("vm", 0);
        w.set("mode", mode, "vfoa");
        w.set("mode", mode, "vfob");
        w.set("freq", 7123000, "vfob");   // the back row is redrawn with the front's changes
        w.tick();
        QCOMPARE(w->ui->pushButton_frontMode->text(), name);
        QCOMPARE(w->ui->pushButton_backMode->text(), name);
    }

    // A change of the back VFO's mode alone waits for another change.
    void backModeAloneDoesNotRedraw()
    {
        Window w;
        w.set("vi", 0);
        w.set("vm", 0);
        w.set("mode", 2, "vfob");
        w.tick();
        const QString before = w->ui->pushButton_backMode->text();
        w.set("mode", 3, "vfob");
        w.tick();
        QCOMPARE(w->ui->pushButton_backMode->text(), before);
        w.set("freq", 14100000, "vfob");
        w.tick();
        QCOMPARE(w->ui->pushButton_backMode->text(), QStringLiteral("U-DIG"));
        QCOMPARE(w->backVfoDisplay->frequency, 14100000u);
    }

    // Memory mode: the label with the channel's name or slot and its
    // frequency instead of the digits.
    void memoryModeShowsTheChannel()
    {
        Window w;
        w.set("vi", 0);
        w.set("freq", 7074000, "vfoa");
        w.store()->saveChItem(4, records::memo(records::vfo(7074000, 3), records::vfo(14200000, 2), "FT8"));
        QVERIFY(w.store()->updateChList());
        w.set("chnum", 0);
        QVERIFY(w.store()->setVfoMemoMode(1));
        w.tick();
        QVERIFY(!w->memoLabel->isHidden());
        QVERIFY(w->mainVfoDisplay->hidden);
        const QString text = w->memoLabel->text();
        QVERIFY2(text.contains("07.074.000"), qPrintable(text));
        QVERIFY2(text.contains(">FT8<"), qPrintable(text));
        QCOMPARE(w->ui->pushButton_frontVI->text(), QStringLiteral("M-5"));

        QVERIFY(w.store()->setVfoMemoMode(0));
        w.tick();
        QVERIFY(w->memoLabel->isHidden());
        QVERIFY(!w->mainVfoDisplay->hidden);
        QCOMPARE(w->ui->pushButton_frontVI->text(), QStringLiteral("A"));
    }

    // Crossing a 50 kHz point loads the network stored there into the
    // tuner's register word.
    void atuNetworkFollowsThe50kHzPoint()
    {
        Window w;
        w.set("vi", 0);
        w.set("vm", 0);
        w.set("freq", 7010000, "vfoa");
        w.tick();
        vnnamespace::vatu_network_t n;
        n.l = 0x12;
        n.c = 0x34;
        n.s = 1;
        w.store()->saveAtuNetworkInfo(7060000, &n);
        // Within the same point nothing is loaded.
        w.set("freq", 7040000, "vfoa");
        w.tick();
        QVERIFY(w.word(kr530::vradio_regs_t::AtuNetwork) != 0x011234u);
        w.set("freq", 7060000, "vfoa");
        w.tick();
        QCOMPARE(w.word(kr530::vradio_regs_t::AtuNetwork), 0x013412u);
    }

    // "cwtone" moves the CW filters on the display and in words 44-47 by
    // the same amount; USB stays.
    void cwToneMovesTheCwFilters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("moves");
        QTest::newRow("CW") << 4 << 100;
        QTest::newRow("USB") << 3 << 0;
    }
    void cwToneMovesTheCwFilters()
    {
        QFETCH(int, mode);
        QFETCH(int, moves);
        Window w;
        w.set("vi", 0);
        w.set("mode", mode, "vfoa");
        w.set("cwtone", 700);
        w.tick();
        const kr530::vradio_passband_words_t before = w.words();
        const float low = w->twinFilterDisplay->filter1.lo;
        const float high = w->twinFilterDisplay->filter2.hi;
        w.set("cwtone", 800);
        w.tick();
        const kr530::vradio_passband_words_t after = w.words();
        QCOMPARE(after.low1 - before.low1, moves);
        QCOMPARE(after.high1 - before.high1, moves);
        QCOMPARE(after.low2 - before.low2, moves);
        QCOMPARE(after.high2 - before.high2, moves);
        QCOMPARE(w->twinFilterDisplay->filter1.lo - low, float(moves));
        QCOMPARE(w->twinFilterDisplay->filter2.hi - high, float(moves));
        QCOMPARE(w->ui->pushButton_frontFilter->text(),
                 QStringLiteral("FIL%1").arg(w.store()->twinFilterGroupIndex() + 1));
    }

    // The knob label follows the knob's item and the store's changed flag.
    void knobLabelFollowsItemAndChangedFlag()
    {
        Window w;
        w.store()->mfkKey = QStringLiteral("rfg");
        w.set("rfg", 33);
        w.tick();
        QVERIFY2(w->ui->labelMFK->text().contains(">33"), qPrintable(w->ui->labelMFK->text()));
        w.set("rfg", 44);
        w.store()->paramChanged = false;
        w.tick();
        QVERIFY(!w->ui->labelMFK->text().contains(">44"));
        w.store()->paramChanged = true;
        w.tick();
        QVERIFY(w->ui->labelMFK->text().contains(">44"));
        QVERIFY(!w.store()->paramChanged);
        // Both lines inside the label with this machine's fonts.
        QVERIFY(VLabelFit::fits(w->ui->labelMFK));
    }

    // The volume label follows the knob's function: volume, squelch, RF gain.
    void volumeLabelFollowsKnobFunction()
    {
        Window w;
        w.set("rxvol", 11);
        w.set("sqlthr", 22);
        w.set("rfg", 33);
        VRadioInputDev* input = w->radio->inputDev.load();
        QVERIFY(input);
        const char* const captions[] = {"VOLUME", "SQL THR", "RF GAIN"};
        const int values[] = {11, 22, 33};
        for (int step = 0; step < 4; ++step) {
            const int f = input->knobFunction();
            w.tick();
            const QString text = w->ui->labelVolum->text();
            QVERIFY2(text.contains(captions[f]) && text.contains(QStringLiteral(">%1<").arg(values[f])),
                     qPrintable(text));
            QVERIFY2(VLabelFit::fits(w->ui->labelVolum), qPrintable(text));
            QVERIFY(m_keys->press(212));
            QVERIFY(krtest::waitFor([&] { return input->knobFunction() != f; }));
        }
    }

    // Each scope constant moves its own member only; the backlight line
    // runs once per change of "bllevel".
    void scopeConstants_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("value");
        QTest::newRow("fftave") << "fftave" << 4;
        QTest::newRow("fftref") << "fftref" << 7;
        QTest::newRow("affftave") << "affftave" << 3;
        QTest::newRow("affftref") << "affftref" << -15;
        QTest::newRow("wfref") << "wfref" << 5;
    }
    void scopeConstants()
    {
        QFETCH(QString, item);
        QFETCH(int, value);
        Window w;
        w.tick();
        auto members = [&] {
            return QVector<float>{w->bandScope->smoothing, w->bandScope->levelOffset, w->audioScope->smoothing,
                                  w->audioScope->refLevel, w->bandScope->waterfallOffset};
        };
        const QVector<float> before = members();
        w.set(item, value);
        w.tick();
        const QVector<float> after = members();
        const QStringList names{"fftave", "fftref", "affftave", "affftref", "wfref"};
        const float expected[] = {0.9f - 0.05f * float(value), float(value), 0.85f - 0.05f * float(value),
                                  float(value), float(value)};
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i) == item)
                QCOMPARE(after.at(i), expected[i]);
            else
                QCOMPARE(after.at(i), before.at(i));
        }
    }
    void backlightOncePerChange()
    {
        Window w;
        w.tick();
        // The lines asked so far, run: the backlight's queue is idle.
        auto lines = [] {
            VCommandQueue::backlight()->waitForIdle(krtest::scaledMs(30000));
            int n = 0;
            for (const QString& l : krtest::commandLog())
                n += l.contains("backlight") ? 1 : 0;
            return n;
        };
        const int before = lines();
        const int level = w.store()->paramItem(W, "bllevel").value.toInt();
        w.set("bllevel", level == 3 ? 4 : 3);
        w.tick();
        w.tick();
        QCOMPARE(lines(), before + 1);
        w.tick();
        QCOMPARE(lines(), before + 1);
    }

    // RIT while receiving, XIT while transmitting, on a change of either.
    void ritXitLabel()
    {
        Window w;
        w.set("rit", 120);
        w.set("xit", -50);
        w.tick();
        QVERIFY(w->ui->labelRitXit->text().contains("RIT"));
        QVERIFY(w->ui->labelRitXit->text().contains("+120 Hz"));
    }
};

KR_TEST_MAIN_GUI(TestKr530Display)
#include "tst_kr530display.moc"
