// The older window's key, knob and key-table events as the input thread posts
// them, and what they start: frequency entry, band and channel keys, the
// microphone's keys, VFO/memory, saving the VFOs, the backlight key and the
// tuner cycle on the simulated older board.
#include "../../sim/simharness.h"
#include "greyedkeys.h"
#include "krtest.h"
#include "mainwidget.h"
#include "messagecapture.h"
#include "menupanels.h"
#include "mainwidgetform.h"
#include "vatucycle.h"
#include "vinfopopup.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradio.h"
#include "vradioevent.h"
#include "vradiochsetting.h"
#include "vradiofiltersetting.h"
#include "vtwinfilterwidget.h"
#include "vvfofrequencywidget.h"
#include "windowinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <memory>

using kr530::MainWidget;

namespace {

const int kAlt = int(Qt::AltModifier);

} // namespace

class TestKr530Keys : public QObject
{
    Q_OBJECT

    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    int m_keyPresses = 0;

    VParamAdmin* store() const { return w->paramAdmin(); }

    int get(const QString& key) const { return krtest::storeValue(*store(), key); }
    void set(const QString& key, int v) { krtest::setStoreValue(*store(), key, v); }
    void press(int k, const QString& text, Qt::KeyboardModifiers m = Qt::NoModifier) { send(QEvent::KeyPress, k, text, m); }
    void release(int k, const QString& text) { send(QEvent::KeyRelease, k, text, Qt::NoModifier); }
    void send(QEvent::Type type, int k, const QString& text, Qt::KeyboardModifiers m)
    {
        krtest::sendKey(w.get(), type, k, m, text);
    }
    void wheel(int delta, int modifiers) { krtest::sendKnob(w.get(), delta, modifiers); }
    void radio(int type, quint32 code) { krtest::sendRadioEvent(w.get(), type, code); }
    // The microphone's ENTER, the typed digits and dots, ENTER again.
    void typeFrequency(const QString& typed)
    {
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(w->freqEntry);
        for (const QChar c : typed) {
            const int k = c == '.' ? int(Qt::Key_Period) : Qt::Key_0 + (c.unicode() - '0');
            press(k, QString(c));
            QCoreApplication::sendPostedEvents(w->freqEntry);
        }
        QCOMPARE(w->freqEntry->text(), typed);
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(!w->freqEntry);
    }
    QString infoText() const { return w->infoLabel->text(); }
    quint32 flagWord() const { return w->radio->regs.word[kr530::vradio_regs_t::Flags].load(); }

    // Two stored channels, 3 and 8, for memory mode ("chnum" counts the
    // stored ones).
    void storeTwoChannels()
    {
        for (int ch : {3, 8}) {
            vparam_memo_t m;
            m.vfoa = vparam_vfo_t{7050000 + ch * 1000, 2, 0, 0, 0, 0, 0, 0};
            m.vfob = m.vfoa;
            m.chtag = QStringLiteral("CH%1").arg(ch);
            m.valid = 1;
            store()->saveChItem(ch, m);
        }
        store()->updateChList();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w.get() && e->type() == QEvent::KeyPress)
            ++m_keyPresses;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        w = std::make_unique<MainWidget>();
        // The cases step what they test; the tick would redraw meanwhile.
        w->displayTimer->stop();
        w->installEventFilter(this);
    }
    void cleanupTestCase() { w.reset(); }

    // VFO mode on VFO A at 14.1 MHz, unlocked, on mains power, no channels.
    void init()
    {
        if (w->freqEntry)
            w->commitFreqEntry();
        store()->setVfoMemoMode(0);
        set("vi", 0);
        set("lock", 0);
        set("sple", 0);
        set("ts", 3);
        set("vfo:freq", 14100000);
        w->externalPower = true;
        for (int ch = 0; ch < 10; ++ch)
            store()->eraseChItem(ch);
        store()->updateChList();
    }

    void frequencyEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");   // 0: dropped
        QTest::newRow("MHz with a point, rounded not truncated") << "14.2" << 14200000;
        QTest::newRow("Hz") << "14200000" << 14200000;
        QTest::newRow("a whole 99 is MHz, out of range") << "99" << 0;
        QTest::newRow("half a MHz is the lower limit") << "0.5" << 500000;
        QTest::newRow("a whole 7 is MHz") << "7" << 7000000;
        QTest::newRow("a whole 100 is Hz, below the limit") << "100" << 0;
        QTest::newRow("55 MHz is the upper limit") << "55.0" << 55000000;
        QTest::newRow("just above") << "55000001" << 0;
    }
    void frequencyEntry()
    {
        QFETCH(QString, typed);
        QFETCH(int, expected);
        const int before = get("vfo:freq");
        typeFrequency(typed);
        QCOMPARE(get("vfo:freq"), expected ? expected : before);
        QVERIFY(!w->mainVfoDisplay->hidden);
    }

    // While the line is open the keys go to it: no band change, no tuning,
    // and a key it does not take is not handed on again and again.
    void entryLineTakesTheKeys()
    {
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(w->freqEntry);
        QVERIFY(w->mainVfoDisplay->hidden);
        press(Qt::Key_5, "5");
        press(Qt::Key_Up, "HMIC-UP");
        press(Qt::Key_V, "HMIC-V", Qt::ControlModifier);
        m_keyPresses = 0;
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QVERIFY2(m_keyPresses <= 2, qPrintable(QString::number(m_keyPresses)));
        QCOMPARE(w->freqEntry->text(), QStringLiteral("5"));
        QCOMPARE(get("vfo:freq"), 14100000);
        QCOMPARE(get("vm"), 0);
        press(Qt::Key_Enter, "HMIC-Enter");
        QCOMPARE(get("vfo:freq"), 5000000);
    }

    // The front panel's ENTER opens no entry line.
    void panelEnterOpensNoLine()
    {
        press(Qt::Key_Enter, "ENTER");
        QVERIFY(!w->freqEntry);
        release(Qt::Key_Enter, "ENTER");
    }

    void tuningKnob_data()
    {
        QTest::addColumn<int>("lock");
        QTest::addColumn<bool>("memory");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("against the delta, one step") << 0 << false << -3 << 14101000;
        QTest::newRow("down") << 0 << false << 1 << 14099000;
        QTest::newRow("locked") << 1 << false << -1 << 14100000;
        QTest::newRow("memory mode") << 0 << true << -1 << -1;
    }
    void tuningKnob()
    {
        QFETCH(int, lock);
        QFETCH(bool, memory);
        QFETCH(int, delta);
        QFETCH(int, expected);
        if (memory) {
            storeTwoChannels();
            QVERIFY(store()->setVfoMemoMode(1));
        }
        const int before = get("vfo:freq");
        set("lock", lock);
        wheel(delta, kAlt);
        QCOMPARE(get("vfo:freq"), expected < 0 ? before : expected);
    }

    void multiFunctionKnob()
    {
        // No function key focused, the knob label hidden: nothing.
        store()->mfkKey = QStringLiteral("rxvol");
        set("rxvol", 10);
        w->ui->labelMFK->hide();
        wheel(-1, 0);
        QCOMPARE(get("rxvol"), 10);
        // The label shown: its item steps against the delta.
        w->show();
        w->ui->labelMFK->show();
        wheel(-1, 0);
        QCOMPARE(get("rxvol"), 11);
        // Another modifier is no knob of this window.
        wheel(-1, int(Qt::ShiftModifier));
        QCOMPARE(get("rxvol"), 11);
        w->hide();
    }

    // A focused function key takes the knob: its parameter (the keyer's
    // KEY SPEED) steps one item step against the delta's sign, the knob
    // label's item stays. The
    // focus needs an active window.
    void knobStepsTheFocusedFunctionKey()
    {
        store()->mfkKey = QStringLiteral("rxvol");
        set("rxvol", 10);
        set("ks", 20);
        w->show();
        w->ui->labelMFK->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->mfkGroupIndex = 2;
        w->redrawFunctionKeys(2);
        w->checkFunctionKeys(2, 1);
        QCOMPARE(w->mfkIndex(), 1);
        wheel(-1, 0);
        QCOMPARE(get("ks"), 21);
        wheel(2, 0);
        wheel(3, 0);
        QCOMPARE(get("ks"), 19);
        QCOMPARE(get("rxvol"), 10);
        // Back on a key without a parameter: the knob label's item again.
        w->checkFunctionKeys(2, 0);
        w->mfkGroupIndex = 0;
        w->redrawFunctionKeys(0);
        QCOMPARE(w->mfkIndex(), -1);
        wheel(-1, 0);
        QCOMPARE(get("rxvol"), 11);
        QCOMPARE(get("ks"), 19);
        w->hide();
    }

    void microphoneUpDown_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::addColumn<int>("lock");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("change");
        QTest::newRow("VFO up: one tuning step") << false << 0 << int(Qt::Key_Up) << "vfo:freq" << 1000;
        QTest::newRow("VFO down") << false << 0 << int(Qt::Key_Down) << "vfo:freq" << -1000;
        QTest::newRow("locked") << false << 1 << int(Qt::Key_Up) << "vfo:freq" << 0;
        QTest::newRow("memory up: next channel") << true << 0 << int(Qt::Key_Up) << "chnum" << 1;
        QTest::newRow("memory down: the previous, wrapping") << true << 0 << int(Qt::Key_Down) << "chnum" << -1;
        QTest::newRow("memory, locked") << true << 1 << int(Qt::Key_Up) << "chnum" << 0;
    }
    void microphoneUpDown()
    {
        QFETCH(bool, memory);
        QFETCH(int, lock);
        QFETCH(int, key);
        QFETCH(QString, item);
        QFETCH(int, change);
        if (memory) {
            storeTwoChannels();
            QVERIFY(store()->setVfoMemoMode(1));
        }
        set("lock", lock);
        const int before = get(item);
        press(key, key == Qt::Key_Up ? "HMIC-UP" : "HMIC-DOWN");
        // Two channels stored: the list index wraps.
        QCOMPARE(get(item), memory ? (before + change + 2) % 2 : before + change);
    }

    void bandKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("lowKhz");
        QTest::addColumn<int>("highKhz");
        QTest::newRow("1") << int(Qt::Key_1) << 1800 << 2000;
        QTest::newRow("2") << int(Qt::Key_2) << 3500 << 4000;
        QTest::newRow("3") << int(Qt::Key_3) << 7000 << 7300;
        QTest::newRow("4") << int(Qt::Key_4) << 10100 << 10150;
        QTest::newRow("5") << int(Qt::Key_5) << 14000 << 14350;
        QTest::newRow("6") << int(Qt::Key_6) << 18068 << 18168;
        QTest::newRow("7") << int(Qt::Key_7) << 21000 << 21450;
        QTest::newRow("8") << int(Qt::Key_8) << 24890 << 24990;
        QTest::newRow("9") << int(Qt::Key_9) << 28000 << 29700;
        QTest::newRow(".") << int(Qt::Key_Period) << 50000 << 54000;
    }
    void bandKeys()
    {
        QFETCH(int, key);
        QFETCH(int, lowKhz);
        QFETCH(int, highKhz);
        set("vfo:freq", 5300000);
        press(key, key == Qt::Key_Period ? QStringLiteral(".") : QString(QChar(key)));
        const int khz = get("vfo:freq") / 1000;
        QVERIFY2(khz >= lowKhz && khz <= highKhz, qPrintable(QString::number(khz)));
    }

    void zeroAndCtrlDigitsSelectNoBand()
    {
        set("vfo:freq", 5300000);
        press(Qt::Key_0, "0");
        press(Qt::Key_3, "HMIC-3", Qt::ControlModifier);
        QCOMPARE(get("vfo:freq"), 5300000);
    }

    void bandUpDown()
    {
        set("vfo:freq", 7100000);
        press(Qt::Key_PageUp, "BAND-UP");
        const int up = get("vfo:freq");
        QVERIFY2(up > 7300000, qPrintable(QString::number(up)));
        press(Qt::Key_PageDown, "BAND-DOWN");
        QCOMPARE(get("vfo:freq") / 100000, 71);
        // Memory mode: channels.
        storeTwoChannels();
        QVERIFY(store()->setVfoMemoMode(1));
        const int ch = get("chnum");
        press(Qt::Key_PageUp, "BAND-UP");
        QCOMPARE(get("chnum"), (ch + 1) % 2);
    }

    void keyTableEvents_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        const int click = VRadioEvent::Clicked;
        const int hold = VRadioEvent::LongPressed;
        QTest::newRow("207 click: next VFO") << click << 207 << "vi" << 0 << 1;
        QTest::newRow("214 click: AGC") << click << 214 << "vfo:agc" << 0 << 1;
        QTest::newRow("208 click: preamplifier") << click << 208 << "vfo:pre" << 0 << 1;
        QTest::newRow("209 click: tuner on") << click << 209 << "atue" << 0 << 1;
        QTest::newRow("209 click: tuner off") << click << 209 << "atue" << 1 << 0;
        QTest::newRow("194 click: nothing") << click << 194 << "vi" << 0 << 0;
        QTest::newRow("200 click: nothing") << click << 200 << "atue" << 0 << 0;
        QTest::newRow("208 long: attenuator") << hold << 208 << "vfo:att" << 0 << 1;
        QTest::newRow("214 long: split on") << hold << 214 << "sple" << 0 << 1;
        QTest::newRow("214 long: split off") << hold << 214 << "sple" << 1 << 0;
        QTest::newRow("216 long: lock") << hold << 216 << "lock" << 0 << 1;
        QTest::newRow("207 long: B from A") << hold << 207 << "vfob:freq" << 7000000 << 14100000;
        QTest::newRow("user-defined: nothing") << int(VRadioEvent::UserDefined) << 207 << "vi" << 0 << 0;
    }
    void keyTableEvents()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        set(item, before);
        radio(type, quint32(code));
        QCOMPARE(get(item), after);
    }

    void vfoMemoryKey()
    {
        // No channel stored: memory mode with the pop-up's word.
        radio(VRadioEvent::Clicked, 213);
        QCOMPARE(infoText(), QStringLiteral("CHANNEL MEMORY IS EMPTY"));
        store()->setVfoMemoMode(0);
        storeTwoChannels();
        radio(VRadioEvent::Clicked, 213);
        QCOMPARE(get("vm"), 1);
        radio(VRadioEvent::Clicked, 213);
        QCOMPARE(get("vm"), 0);
        // The microphone's V does the same.
        press(Qt::Key_V, "HMIC-V", Qt::ControlModifier);
        QCOMPARE(get("vm"), 1);
        // Held: the channel to the VFO.
        radio(VRadioEvent::LongPressed, 213);
        QCOMPARE(get("vm"), 0);
    }

    void saveVfoNeverOverwrites()
    {
        set("chnum", 5);
        set("vfo:freq", 7074000);
        press(Qt::Key_W, "HMIC-W", Qt::ControlModifier);
        QCOMPARE(infoText(), QStringLiteral("SAVE VFO TO CH5 OK"));
        QCOMPARE(store()->chItem(5, 1).vfoa.freq, 7074000);
        set("vfo:freq", 14074000);
        press(Qt::Key_W, "HMIC-W", Qt::ControlModifier);
        QCOMPARE(infoText(), QStringLiteral("CH5 ALREADY EXISTED"));
        QCOMPARE(store()->chItem(5, 1).vfoa.freq, 7074000);
    }

    void backlightCycle_data()
    {
        QTest::addColumn<bool>("mains");
        QTest::newRow("mains: up to the maximum") << true;
        QTest::newRow("battery: up to half of it") << false;
    }
    void backlightCycle()
    {
        QFETCH(bool, mains);
        w->externalPower = mains;
        const auto item = store()->paramItem("wparam", "bllevel");
        const int min = item.min.toInt();
        const int limit = mains ? item.max.toInt() : item.max.toInt() / 2;
        set("bllevel", min);
        QList<int> seen;
        for (int i = min; i <= limit; ++i) {
            radio(VRadioEvent::Clicked, 216);
            seen << get("bllevel");
        }
        QList<int> expected;
        for (int i = min + 1; i <= limit; ++i)
            expected << i;
        expected << min;
        QCOMPARE(seen, expected);
        QCOMPARE(infoText(), QStringLiteral("BACK LIGHT: %1/%2").arg(min).arg(limit));
    }

    void microphoneKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("M: next mode") << int(Qt::Key_M) << "HMIC-M" << "vfo:mode" << 0 << 1;
        QTest::newRow("LOCK") << int(Qt::Key_L) << "HMIC-LOCK" << "lock" << 0 << 1;
        QTest::newRow("LOCK again") << int(Qt::Key_L) << "HMIC-LOCK" << "lock" << 1 << 0;
        QTest::newRow("TUNE: nothing here") << int(Qt::Key_T) << "HMIC-TUNE" << "atue" << 0 << 0;
        QTest::newRow("X: nothing here") << int(Qt::Key_X) << "HMIC-X" << "vi" << 0 << 0;
        QTest::newRow("M without the microphone's text") << int(Qt::Key_M) << "M" << "vfo:mode" << 0 << 0;
    }
    void microphoneKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        set(item, before);
        press(key, text, Qt::ControlModifier);
        QCOMPARE(get(item), after);
    }

    void programmableKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // "handle_f1": PRE ATT AGC TS- TS+; "handle_f2": NR NB DNF CW TRAINER.
        QTest::newRow("F11 PRE") << int(Qt::Key_F11) << "handle_f1:0" << "vfo:pre" << 0 << 1;
        QTest::newRow("F11 ATT") << int(Qt::Key_F11) << "handle_f1:1" << "vfo:att" << 0 << 1;
        QTest::newRow("F11 TS- wraps") << int(Qt::Key_F11) << "handle_f1:3" << "ts" << 3 << 2;
        QTest::newRow("F11 TS+") << int(Qt::Key_F11) << "handle_f1:4" << "ts" << 2 << 3;
        QTest::newRow("F12 NR") << int(Qt::Key_F12) << "handle_f2:0" << "nre" << 0 << 1;
        QTest::newRow("F12 NB") << int(Qt::Key_F12) << "handle_f2:1" << "nbe" << 1 << 0;
        QTest::newRow("F12 DNF") << int(Qt::Key_F12) << "handle_f2:2" << "dnfe" << 0 << 1;
        QTest::newRow("F12 CW TRAINER") << int(Qt::Key_F12) << "handle_f2:3" << "cwtrain" << 0 << 1;
    }
    void programmableKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, setting);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        const QStringList s = setting.split(':');
        set(s.at(0), s.at(1).toInt());
        set(item, before);
        press(key, key == Qt::Key_F11 ? "HMIC-F11" : "HMIC-F12");
        QCOMPARE(get(item), after);
        // Not from the microphone: nothing.
        press(key, QString());
        QCOMPARE(get(item), after);
    }

    // A key held down: its press, three of the kernel's repeats (presses
    // marked auto-repeated) and the release. A key that flips a state acts
    // once; a key that steps a value steps on with the repeats.
    void heldKeyActsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");   // a store item, "entry" (the entry line is open) or "page"
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");       // -1: the repeats step on
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("menu key turns one page") << 0 << ctrl << "" << "page" << 0 << 1;
        QTest::newRow("microphone LOCK toggles once") << int(Qt::Key_L) << ctrl << "HMIC-LOCK" << "lock" << 0 << 1;
        QTest::newRow("microphone MODE steps once") << int(Qt::Key_M) << ctrl << "HMIC-M" << "vfo:mode" << 2 << 3;
        QTest::newRow("microphone Enter opens the entry line once")
            << int(Qt::Key_Enter) << 0 << "HMIC-Enter" << "entry" << 0 << 1;
        QTest::newRow("microphone Up steps on every repeat") << int(Qt::Key_Up) << 0 << "HMIC-UP" << "vfo:freq"
                                                             << 14100000 << -1;
        QTest::newRow("BAND-UP steps on every repeat") << int(Qt::Key_PageUp) << 0 << "BAND-UP" << "bandstack"
                                                       << 1 << -1;
    }
    void heldKeyActsOnce()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        int group = -1;
        if (item == "page") {
            // A menu of more than one page, selected and on its first page.
            for (int g = 0; g < 5 && g < w->mfkGroups.size(); ++g)
                if (w->mfkGroups.at(g).pageCount > 1 && group < 0)
                    group = g;
            QVERIFY(group >= 0);
            key = Qt::Key_1 + group;
            text = QStringLiteral("^%1").arg(group + 1);
            press(key, text, Qt::ControlModifier);
            while (w->mfkGroups.at(group).page != 0)
                press(key, text, Qt::ControlModifier);
        } else if (item == "bandstack") {
            store()->setBandstackIndex(before);
        } else if (item != "entry") {
            set(item, before);
        }
        const auto value = [&] {
            if (item == "entry")
                return int(w->freqEntry != nullptr);
            if (item == "page")
                return w->mfkGroups.at(group).page;
            if (item == "bandstack")
                return get("vfo:freq");
            return get(item);
        };
        const int start = value();
        const auto mods = Qt::KeyboardModifiers(QFlag(modifiers));
        press(key, text, mods);
        const int first = value();
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, mods, text, true, 1);
            QApplication::sendEvent(w.get(), &repeat);
        }
        release(key, text);
        if (after >= 0) {
            QCOMPARE(first, after);
            QCOMPARE(value(), after);
        } else {
            QVERIFY(first != start);
            QVERIFY2(value() != first, "the repeats did not step");
        }
        if (w->freqEntry)
            w->commitFreqEntry();
    }

    // The memory list's greyed keys (no channel is stored: TAG, MARK and
    // ERASE MEMO cannot act) do nothing: the list hands them on, and the
    // window's function buttons are not its to click. The list stays open.
    void greyedKeysOfTheMemoryListDoNothing()
    {
        kr530::toggleChannelPanel(w.get());
        QVERIFY(w->channelPanel && w->channelPanel->isVisible());
        const krtest::GreyedKeysResult r = krtest::clickGreyedKeys(w->channelPanel.data(), w.get(),
                                                                  [this](int i) { return w->getFunctionKey(i); });
        QCOMPARE(r.pressed, QStringList({"F1", "F2", "F3"}));
        QCOMPARE(r.clicked, QStringList());
        QCOMPARE(r.opened, QStringList());
        QCOMPARE(r.shown, QStringList());
        QVERIFY(w->channelPanel && w->channelPanel->isVisible());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!w->getFunctionKey(i)->isDown());
        delete w->channelPanel.data();
    }

    // The function keys: pressed look on the press, a click on the release.
    void functionKeysPressAndClick()
    {
        // The keyer menu: its keys open nothing.
        press(Qt::Key_3, "^3", Qt::ControlModifier);
        QPushButton* f2 = w->getFunctionKey(1);
        QVERIFY(f2);
        QSignalSpy clicked(f2, &QPushButton::clicked);
        press(Qt::Key_F2, QString());
        QVERIFY(f2->isDown());
        release(Qt::Key_F2, QString());
        QVERIFY(!f2->isDown());
        QCOMPARE(clicked.count(), 1);
    }

    // F1 held in the window while other keys open SYSTEM SETTING and its
    // TIME SETTING, and let go there, which drops a release it did not see
    // pressed: back in the window, RADIO SETTING1 is drawn up again, and a
    // later lone release of F1 opens nothing.
    void functionKeyGoesUpWhenItsReleaseWentElsewhere()
    {
        w->mfkGroupIndex = 0;
        w->redrawFunctionKeys(0);
        QPushButton* f1 = w->getFunctionKey(0);
        QVERIFY(f1);
        press(Qt::Key_F1, QString());
        QVERIFY(f1->isDown());
        auto modal = [](const char* className) {
            QWidget* m = nullptr;
            krtest::waitFor([&] {
                m = QApplication::activeModalWidget();
                return m && m->inherits(className);
            }, 20000);
            if (m && m->inherits(className))
                return m;
            // Whatever opened instead is closed, so the modal loops end.
            if (m)
                m->close();
            return static_cast<QWidget*>(nullptr);
        };
        auto click = [](QWidget* to, int key, const QString& text = QString()) {
            krtest::sendKey(to, QEvent::KeyPress, key, Qt::NoModifier, text);
            krtest::sendKey(to, QEvent::KeyRelease, key, Qt::NoModifier, text);
        };
        bool releasedInTimeSetting = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* menu = modal("VRadioSystemSetting");
            if (!menu)
                return;
            QTimer::singleShot(0, this, [&] {
                QWidget* time = modal("DialogTimeSetting");
                if (!time)
                    return;
                krtest::sendKey(time, QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString());
                releasedInTimeSetting = true;
                click(time, Qt::Key_F4);   // CANCEL
                if (time->isVisible())
                    time->close();
            });
            click(menu, Qt::Key_Enter, QStringLiteral("ENTER"));   // its first entry, TIME SETTING
            click(menu, Qt::Key_F5);                               // EXIT
            if (menu->isVisible())
                menu->close();
        });
        click(w.get(), Qt::Key_F4);   // SYSTEM SETTING, until its EXIT
        QVERIFY(releasedInTimeSetting);
        QTRY_VERIFY_WITH_TIMEOUT(!f1->isDown(), 30000);
        QSignalSpy clicked(f1, &QPushButton::clicked);
        release(Qt::Key_F1, QString());
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Holding ENTER counts towards the factory calibration only in factory
    // mode; any release ends the hold.
    void enterHold_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::newRow("factory mode") << true;
        QTest::newRow("normal") << false;
    }
    void enterHold()
    {
        QFETCH(bool, factory);
        w->factoryMode = factory;
        w->dispInfoLabel(QStringLiteral("-"));
        press(Qt::Key_Enter, "ENTER");
        QCOMPARE(w->enterHeld, factory);
        // The display tick counts the hold; at the limit the pop-up says to
        // let go.
        for (int i = 0; i < w->enterHoldLimit - 1; ++i)
            w->tickFactoryHold();
        QCOMPARE(infoText(), QStringLiteral("-"));
        w->tickFactoryHold();
        QCOMPARE(w->enterHoldCount, factory ? w->enterHoldLimit : 0);
        QCOMPARE(infoText(), factory ? QStringLiteral("释放按键进入工厂模式") : QStringLiteral("-"));
        press(Qt::Key_A, QStringLiteral("A"));
        release(Qt::Key_A, QStringLiteral("A"));
        QVERIFY(!w->enterHeld);
        QCOMPARE(w->enterHoldCount, 0);
        w->factoryMode = false;
    }

    void enterHeldLongOpensTheCalibration()
    {
        w->factoryMode = true;
        press(Qt::Key_Enter, "ENTER");
        w->enterHoldCount = w->enterHoldLimit;
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
        release(Qt::Key_Enter, "ENTER");
        QCOMPARE(opened, QStringLiteral("DialogFactoryMode"));
        QVERIFY(!w->enterHeld);
        // Short of the limit: nothing opens.
        press(Qt::Key_Enter, "ENTER");
        w->enterHoldCount = w->enterHoldLimit - 1;
        release(Qt::Key_Enter, "ENTER");
        QVERIFY(!QApplication::activeModalWidget());
        w->factoryMode = false;
    }

    // Ctrl+6 runs the twin filter over the scope's area down to the bottom:
    // in CW its drawing spans 1200 Hz and the multi-function knob moves the
    // passband. While it is open Ctrl+6 opens no second one (it closes this one).
    void ctrl6RunsTheFilterPanel()
    {
        store()->setMode(4);
        QString opened;
        QRect where;
        float span = 0.0f;
        float moved = 0.0f;
        QTimer::singleShot(0, [&] {
            auto* panel = qobject_cast<VRadioFilterSetting*>(QApplication::activeModalWidget());
            if (!panel)
                return;
            opened = QString::fromLatin1(panel->metaObject()->className());
            where = panel->geometry();
            if (auto* g = panel->findChild<::VTwinFilterWidget*>())
                span = g->maxFreq - g->minFreq;
            const auto f = store()->twinFilter();
            const float before = f.passband[f.editIndex].lo;
            krtest::sendKnob(panel, -1, 0);
            moved = store()->twinFilter().passband[f.editIndex].lo - before;
            krtest::sendKey(panel, QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, QStringLiteral("^6"));
            QCoreApplication::processEvents();   // the copy the panel passes on to the window
        });
        press(Qt::Key_6, "^6", Qt::ControlModifier);
        QCOMPARE(opened, QStringLiteral("VRadioFilterSetting"));
        QCOMPARE(where, QRect(0, w->scopeRect.top(), 800, 480 - w->scopeRect.top()));
        QCOMPARE(span, 1200.0f);
        QVERIFY(moved > 0.0f);
        QVERIFY(!QApplication::activeModalWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(VRadioFilterSetting::instanceCount, 0);
        store()->setMode(2);
    }

    // The simulated tuner reports done: its L, C and S are stored for the
    // 50 kHz point of the front frequency and sent to the board, the tuner
    // is on and the start bit cleared.
    void tunerCycleStoresTheNetwork()
    {
        QCOMPARE(m_sim.command("atu delay 300"), QStringLiteral("OK 300"));
        QVERIFY(m_sim.command("tuner 33 44 1").startsWith("OK"));
        set("atue", 0);
        set("vfo:freq", 7120000);
        radio(VRadioEvent::LongPressed, 209);
        QVERIFY(w->atuCycle && w->atuCycle->running());
        // A second start while one runs is refused.
        QVERIFY(!w->startAtuTune());
        w->atuCycle->timer->stop();   // the test steps the cycle
        w->slot_atuTune();
        QVERIFY(flagWord() & kr530::vradio_regs_t::FlagAtuStart);
        QCOMPARE(w->dispItem.atuTuning, 1);
        QVERIFY(krtest::waitFor([this] { return m_sim.value("get atustart") == "1"; }, 30000));
        // Not done yet: the cycle waits.
        w->slot_atuTune();
        QVERIFY(krtest::waitFor([] { return kr530::vradio_atu_done() != 0; }, 30000));
        w->slot_atuTune();
        QVERIFY(!w->atuCycle->running());
        QVERIFY(!(flagWord() & kr530::vradio_regs_t::FlagAtuStart));
        QCOMPARE(w->dispItem.atuTuning, 0);
        QCOMPARE(get("atue"), 1);
        const vnnamespace::vatu_network_t n = store()->atuNetworkInfo(7149999);
        QCOMPARE(int(n.l), 44);
        QCOMPARE(int(n.c), 33);
        QCOMPARE(int(n.s), 1);
        QCOMPARE(store()->atuNetworkInfo(7150000).l, quint8(0));
        // The network word and the flag word each go on their own turn of
        // the writer, in either order: each is waited for.
        QVERIFY(krtest::waitFor([this] { return m_sim.value("get atu:l") == "44"; }, 30000));
        QCOMPARE(m_sim.value("get atu:c"), QStringLiteral("33"));
        QVERIFY2(krtest::waitFor([this] { return m_sim.value("get atustart") == "0"; }, 30000),
                 qPrintable(m_sim.value("get atustart")));
    }

    // While the radio powers off the tuner's long press starts no tuning:
    // the owner of the air refuses the cycle at its ask, the log and the
    // screen say so, and nothing reaches the board.
    void tunerStartRefusedWhilePoweringOff()
    {
        krtest::MessageCapture::install();
        const auto end = qScopeGuard([] {
            VPowerOffMark::lift();
            krtest::MessageCapture::uninstall();
        });
        set("atue", 0);
        set("vfo:freq", 7120000);
        VPowerOffMark::set();
        krtest::MessageCapture::clear();
        radio(VRadioEvent::LongPressed, 209);
        QVERIFY(!w->atuCycle || !w->atuCycle->running());
        QVERIFY(!w->tuneGrant.held());
        QVERIFY(!(flagWord() & kr530::vradio_regs_t::FlagAtuStart));
        QCOMPARE(w->dispItem.atuTuning, 0);
        QCOMPARE(w->infoLabel->text(), QStringLiteral("POWERING OFF: KEY IGNORED"));
        const QStringList log = krtest::MessageCapture::messages();
        QVERIFY2(!log.filter(QStringLiteral("atu started")).size(), qPrintable(log.join('|')));
        QVERIFY2(log.filter(QStringLiteral("start refused while powering off: tuner's cycle")).size() == 1,
                 qPrintable(log.join('|')));
    }

    // No "done" ever: the cycle ends at its limit (shortened here) and takes
    // the start bit back, so the next start works.
    void silentTunerEndsTheCycle()
    {
        QCOMPARE(m_sim.command("atu delay 600000"), QStringLiteral("OK 600000"));
        // No done bit left from an earlier cycle (the ticks here come faster
        // than the frames).
        QVERIFY(krtest::waitFor([] { return kr530::vradio_atu_done() == 0; }, 30000));
        set("atue", 0);
        w->slot_civSetAtu(2);
        QVERIFY(w->atuCycle->running());
        w->atuCycle->timer->stop();
        w->atuCycle->limitTicks = 3;
        w->slot_atuTune();
        QVERIFY(flagWord() & kr530::vradio_regs_t::FlagAtuStart);
        for (int i = 0; i < 3; ++i)
            w->slot_atuTune();
        QVERIFY(!w->atuCycle->running());
        QVERIFY(!(flagWord() & kr530::vradio_regs_t::FlagAtuStart));
        QCOMPARE(w->dispItem.atuTuning, 0);
        QCOMPARE(get("atue"), 0);
        QVERIFY(w->startAtuTune());
        w->atuCycle->timer->stop();
        w->atuCycle->limitTicks = 1;
        w->slot_atuTune();
        QVERIFY(flagWord() & kr530::vradio_regs_t::FlagAtuStart);
        w->slot_atuTune();
        QVERIFY(!w->atuCycle->running());
    }

    void catTunerCommand_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("off") << 0 << 1 << 0;
        QTest::newRow("on") << 1 << 0 << 1;
        QTest::newRow("other values: nothing") << 3 << 0 << 0;
        QTest::newRow("negative: nothing") << -1 << 1 << 1;
    }
    void catTunerCommand()
    {
        QFETCH(int, flag);
        QFETCH(int, before);
        QFETCH(int, after);
        set("atue", before);
        w->slot_civSetAtu(flag);
        QCOMPARE(get("atue"), after);
        QVERIFY(!w->atuCycle || !w->atuCycle->running());
    }
};

KR_TEST_MAIN_GUI(TestKr530Keys)
#include "tst_kr530keys.moc"
