#include "mainwidgettest.h"
#include "messagecapture.h"
#include "simharness.h"
#include "simlines.h"
#include "vradiosetting.h"
#include "vtransmitrequestline.h"
#include "vwindowinputsink.h"

#include <algorithm>
#include <cmath>

#include <QDebug>

using namespace mwtest;

// The window against the baseband-board simulator: knob turns and key
// presses written into the simulator's input devices retune the simulated
// radio and move its carriers across the band scope.
class TestMainWidgetInputSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;

    bool boardHas(const QString& field, const QString& value, int timeoutMs = 20000)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, timeoutMs);
    }
    int wparam(const char* name) const { return w->paramAdmin->paramItem("wparam", name).value.toInt(); }

    // The bin of the strongest carrier in the spectrum the window last took.
    int peakBin() const
    {
        const QVector<float>& s = w->baseband->scopeLine;
        return int(std::max_element(s.begin(), s.end()) - s.begin());
    }
    // Waits until the strongest carrier, at `carrier` Hz, shows where the
    // board's span puts it with the radio tuned to `tuned` Hz.
    bool carrierShownAt(qint64 carrier, qint64 tuned)
    {
        double bin = 0;
        const bool shown = krtest::waitFor([&] {
            const double binHz = m_sim.value("get span").toDouble() / w->baseband->scopeLine.size();
            bin = binHz > 0 ? w->baseband->scopeLine.size() / 2 + (carrier - tuned) / binHz : -1000;
            return std::abs(peakBin() - bin) <= 2.0;
        }, 20000);
        if (!shown)
            qWarning() << "strongest carrier at bin" << peakBin() << "expected" << bin;
        return shown;
    }
    bool ok(const QString& line) { return m_sim.command(line).startsWith("OK"); }

private slots:
    void initTestCase()
    {
        const auto seed = [](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("wparam", "lock", 0);
            s.setParamItem("wparam", "ts", 3);
            s.setParamItem("wparam", "mfkstep_ssb", 4);   // 10 kHz
            s.setParamItem("wparam", "mfk_menu_index", 2);
            s.setParamItem("wparam", "mfk_page_index", 0);
            s.setParamItem("vfoa", "freq", 7050000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14100000);
            s.setParamItem("vfob", "mode", 2);
        };
        QVERIFY(startSimWindow(
            m_sim, w, seed, [this] { return m_sim.value(QStringLiteral("get vfoa:freq")) == "7050000"; }, 20000));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    void tuningKnobsRetuneTheBoardAndMoveTheCarriers()
    {
        // 7.100 MHz is the strongest carrier in view.
        QVERIFY(carrierShownAt(7100000, 7050000));

        // Three detents of the main knob up: three 10 kHz steps.
        QVERIFY(ok("encoder 3 3"));
        QVERIFY(boardHas("vfoa:freq", "7080000"));
        QVERIFY(carrierShownAt(7100000, 7080000));

        // Two detents of the second control down: two steps of 1 kHz.
        QVERIFY(ok("encoder 0 2"));
        QVERIFY(boardHas("vfoa:freq", "7078000"));
        QVERIFY(carrierShownAt(7100000, 7078000));
        QCOMPARE(m_sim.value("get vfob:freq"), QString("14100000"));
    }

    void frontPanelKeysOperateTheRadio()
    {
        // The VFO key brings VFO B to the front; the knob then tunes it.
        QVERIFY(ok("key click 207"));
        QVERIFY(boardHas("vi", "1"));
        QVERIFY(ok("encoder 3 -1"));
        QVERIFY(boardHas("vfob:freq", "14090000"));
        QVERIFY(ok("key click 207"));
        QVERIFY(boardHas("vi", "0"));

        // Held, the step key locks the tuning; a knob turn then does nothing.
        const int freq = w->paramAdmin->vfoFront("freq").value.toInt();
        QVERIFY(ok("key press 209"));
        QVERIFY(krtest::waitFor([&] { return wparam("lock") == 1; }));
        QVERIFY(ok("key release 209"));
        QVERIFY(krtest::waitFor([&] { return w->dispItem.lock == 1; }));
        QVERIFY(ok("encoder 3 2"));
        QTest::qWait(500);
        QCOMPARE(w->paramAdmin->vfoFront("freq").value.toInt(), freq);
        QVERIFY(ok("key press 209"));
        QVERIFY(krtest::waitFor([&] { return wparam("lock") == 0; }));
        QVERIFY(ok("key release 209"));
        QVERIFY(krtest::waitFor([&] { return w->dispItem.lock == 0; }));
        QVERIFY(ok("encoder 3 1"));
        QVERIFY(boardHas("vfoa:freq", QString::number(freq + 10000)));
    }

    void functionKeyBindsTheMultiFunctionKnob()
    {
        // F2 of the keyer menu is KEY SPEED: its click binds the knob.
        w->paramAdmin->setParamItem("wparam", "ks", 20);
        QVERIFY(ok("key click 205"));
        QVERIFY(krtest::waitFor([&] { return w->mfkParamName == "ks" && w->mfkIndex() == 1; }));
        QCOMPARE(wparam("ks"), 20);
        QVERIFY(ok("encoder 2 1"));
        QVERIFY(krtest::waitFor([&] { return wparam("ks") == 21; }));
        QVERIFY(ok("encoder 2 -2"));
        QVERIFY(krtest::waitFor([&] { return wparam("ks") == 19; }));
    }

    // Letting go of the built-in PTT un-keys the board whatever panel the
    // keys in between opened. Each line is a simulator command, "tx <n>" to
    // wait for the board's transmit state or "on top <class>" for the panel.
    void builtinPttLetGoOverAPanelUnkeysTheBoard_data()
    {
        QTest::addColumn<QStringList>("lines");
        const QStringList list = {"key click 192", "menu 0", "key click 211", "on top VRadioChSetting"};
        const QStringList systemMenu = {"key click 192", "menu 0", "key click 210", "on top VRadioSystemSetting"};
        QTest::newRow("memory list opened while keyed")
            << QStringList{"key press 195", "tx 1"} + list + QStringList{"key release 195", "tx 0", "key click 211"};
        QTest::newRow("pressed and let go in the memory list")
            << list + QStringList{"key press 195", "tx 1", "key release 195", "tx 0", "key click 211"};
        QTest::newRow("TIME SETTING opened while keyed")
            << QStringList{"key press 195", "tx 1"} + systemMenu
                   + QStringList{"key click 218", "on top DialogTimeSetting", "key release 195", "tx 0"};
        QTest::newRow("FIRMWARE UPGRADE opened while keyed")
            << QStringList{"key press 195", "tx 1"} + systemMenu
                   + QStringList{"encoder 2 2", "key click 218", "on top UiFwUpgrade", "key release 195", "tx 0"};
    }
    void builtinPttLetGoOverAPanelUnkeysTheBoard()
    {
        QFETCH(QStringList, lines);
        QVERIFY(setPttMode(m_sim, *w, 0));
        QVERIFY(krtest::showActive(w.get()));
        QVERIFY(boardHas("tx", "0"));
        // Away from menu 1, so its key is seen to arrive.
        krtest::postMenuKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(w->mfkMenuIndex, 2, 20000);
        QString failure;
        const QMap<QString, std::function<bool()>> checks = {{"menu 0", [this] { return w->mfkMenuIndex == 0; }}};
        QVERIFY2(krtest::runSimLines(m_sim, w.get(), lines, &failure, checks), qPrintable(failure));
        QVERIFY(boardHas("tx", "0"));
    }

    // The built-in PTT held down on the board: its press, 30 of the kernel's
    // repeats and the release, the transmit state sampled after each repeat
    // reached the window. One physical press toggles once: in TOGGLE mode the
    // board stays keyed throughout and after the release, and the next press
    // un-keys; in NORMAL mode the repeats keep it keyed and the release
    // un-keys.
    void heldBuiltinPttActsOnce_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("TOGGLE") << 1;
        QTest::newRow("NORMAL") << 0;
    }
    void heldBuiltinPttActsOnce()
    {
        QFETCH(int, mode);
        QVERIFY(setPttMode(m_sim, *w, mode));
        QVERIFY(krtest::showActive(w.get()));
        QVERIFY(boardHas("tx", "0"));
        QCOMPARE(w->builtinPttState, 0);
        int repeats = 0;
        int others = 0;
        QObject watcher;
        watch_key_events(&watcher, [&](const QKeyEvent& e) {
            if (e.key() == Qt::Key_Play)
                ++(e.isAutoRepeat() ? repeats : others);
            return false;
        });
        const auto delivered = [&](int* count, int n, const char* what) {
            if (krtest::waitFor([&] { return *count == n; }, 20000))
                return true;
            qWarning("%s: %d of %d key events reached the window", what, *count, n);
            return false;
        };

        QVERIFY(ok("key press 195"));
        QVERIFY(delivered(&others, 1, "press"));
        QVERIFY(boardHas("tx", "1"));
        QString states;
        QString board;
        for (int i = 0; i < 30; ++i) {
            QVERIFY(ok("key repeat 195"));
            QVERIFY(delivered(&repeats, i + 1, "repeats"));
            states += QString::number(w->builtinPttState);
            board += m_sim.value("get tx");
        }
        const QString keyed(30, QLatin1Char('1'));
        QCOMPARE(states, keyed);
        QCOMPARE(board, keyed);

        QVERIFY(ok("key release 195"));
        QVERIFY(delivered(&others, 2, "release"));
        if (mode == 0) {
            QVERIFY(boardHas("tx", "0"));
            return;
        }
        // Still keyed once the release is through; the next press un-keys.
        QCOMPARE(w->builtinPttState, 1);
        QCOMPARE(m_sim.value("get tx"), QString("1"));
        QVERIFY(ok("key press 195"));
        QVERIFY(delivered(&others, 3, "second press"));
        QVERIFY(boardHas("tx", "0"));
        QVERIFY(ok("key release 195"));
        QVERIFY(delivered(&others, 4, "second release"));
        QVERIFY(boardHas("tx", "0"));
        QCOMPARE(w->builtinPttState, 0);
    }

    // PTT MODE turned in SETTING2 while the PTT keeps a transmission (held in
    // NORMAL mode, or toggled on): the store refuses it and says so, and the
    // transmission ends as it was asked for: the held key's release, or
    // TOGGLE's next press (whose release keys nothing).
    void pttModeTurnedWhileKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("NORMAL held, turned to TOGGLE") << 0;
        QTest::newRow("TOGGLE on, turned to NORMAL") << 1;
    }
    void pttModeTurnedWhileKept()
    {
        QFETCH(int, mode);
        krtest::MessageCapture::install();
        const auto uninstall = qScopeGuard([] { krtest::MessageCapture::uninstall(); });
        QVERIFY(setPttMode(m_sim, *w, mode));
        QVERIFY(krtest::showActive(w.get()));
        QVERIFY(boardHas("tx", "0"));
        // Away from menu 1, so its key is seen to arrive.
        krtest::postMenuKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(w->mfkMenuIndex, 2, 20000);

        // SETTING2's PTT MODE cell (the seventh): the multi-function knob
        // steps the selection one cell at a time, each step seen before the
        // next is sent.
        const int pttModeCell = 6;
        QPointer<QWidget> lastFocus;
        const auto toPttMode = [&] {
            auto* menu = qobject_cast<VRadioSetting*>(krtest::windowOnTop(w.get()));
            if (!menu)
                return false;
            QWidget* focus = menu->focusWidget();
            if (focus && focus == menu->itemButton(pttModeCell))
                return true;
            if (focus != lastFocus.data()) {
                lastFocus = focus;
                ok(QStringLiteral("encoder 2 1"));
            }
            return false;
        };
        const QMap<QString, std::function<bool()>> checks = {
            {"menu 0", [this] { return w->mfkMenuIndex == 0; }},
            {"to PTT MODE", toPttMode},
            {"refused", [] {
                 for (const QString& m : krtest::MessageCapture::messages())
                     if (m.contains(QLatin1String("change refused while a transmission is kept: wparam:pttmode")))
                         return true;
                 return false;
             }},
            {"closed", [] { return VRadioSetting::instanceCount == 0; }},
            {"window let go", [this] { return !w->builtinPttDown && w->builtinPttState == 0; }},
        };
        QStringList lines{"key press 195"};
        if (mode == 1)
            lines << "key release 195";
        lines << QStringList{"tx 1", "key click 192", "menu 0", "key click 205", "on top VRadioSetting", "to PTT MODE",
                             mode == 0 ? "encoder 3 1" : "encoder 3 -1", "refused", "key click 211", "closed"};
        if (mode == 0)
            lines << QStringList{"key release 195", "tx 0"};
        else
            lines << QStringList{"key press 195", "tx 0", "key release 195"};
        lines << "window let go";
        QString failure;
        QVERIFY2(krtest::runSimLines(m_sim, w.get(), lines, &failure, checks), qPrintable(failure));
        QCOMPARE(w->paramAdmin->paramItem("wparam", "pttmode").value.toInt(), mode);
        QCOMPARE(w->builtinPttLine->level(), VTransmitRequestLine::Level::Up);
        // Whatever the window and the link had still to deliver is through:
        // the board stays un-keyed.
        QVERIFY(krtest::volumeMarkReachesBoard(
            m_sim, [this] { return wparam("rxvol"); },
            [this](int v) { emit w->sig_postParamItem(QStringLiteral("rxvol"), v); }, 20000));
        QCOMPARE(m_sim.value("get tx"), QString("0"));
        // Nothing kept once the board's report of its un-keying is in: PTT
        // MODE turns again.
        QVERIFY(setPttMode(m_sim, *w, 0));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetInputSim)
#include "tst_mainwidgetinput_sim.moc"
