/*
 * Sends wheel, key and radio events to a filter panel and checks which of them change the twin
 * filter in the store and which travel on to the parent. The parent is a recorder that keeps the
 * events it gets in its seen list, so a test can tell consumed input from forwarded input. The
 * usual path is to choose mode and filter in the store, build the panel, send input, drain the
 * event queue and then compare store, labels and recorder. init() brings the filters and the
 * recorder back to a known state, because the tests share both.
 */
#include "dialogtest.h"
#include "eventrecorder.h"
#include "vradioevent.h"
#include "vradiofiltersetting.h"
#include "vtwinfilterwidget.h"

#include <QLabel>
#include <QWheelEvent>

using namespace dlgtest;

namespace {

// Mode numbers as stored under "mode" by setVfoFront().
constexpr int kLsb = 0, kCw = 4, kAm = 6, kNfm = 8, kWfm = 9;
// The tuning knob's events carry the modifier value 1.
const Qt::KeyboardModifiers kMainKnob(0x1);

// Makes the labels and the graphic readable and feeds input straight to the panel. sendEvent()
// returns after the panel has handled the event, but whatever the panel posts in turn waits for
// drain().
class Panel : public VRadioFilterSetting
{
public:
    // The panel covers the lower part of the 800 by 480 parent: 176 + 304 = 480.
    Panel(QWidget* parent, VParamAdmin* store) : VRadioFilterSetting(parent, store, 0, 176, 800, 304) {}
    using VRadioFilterSetting::bwLabel;
    using VRadioFilterSetting::filterLabel;
    using VRadioFilterSetting::graphic;
    using VRadioFilterSetting::shiftLabel;
    // delta goes into the vertical angle as it is, so 1 stands for one knob step here and not for
    // the 120 units of a mouse wheel notch.
    void wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(this, &e);
    }
    // Sends one half of a key stroke, so that a test can look at the panel between press and
    // release or send a release without its press.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent e(type, k, mods, text, false, 1);
        QApplication::sendEvent(this, &e);
    }
    // A whole key: the panel acts on a release only after its press.
    void tap(int k)
    {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }
};

} // namespace

class TestVRadioFilterSetting : public QObject
{
    Q_OBJECT
    VParamAdmin* store = nullptr;
    // Parent of the panels, and so the place where input they do not use ends up.
    EventRecorder* parent = nullptr;

    // The mode comes first because the group and passband chosen after it are meant for that mode.
    // Passband 0 is left selected, which is the one the knob moves at the start of a test.
    void useFilter(int mode, int group)
    {
        store->setVfoFront("mode", mode);
        store->setTwinFilterGroupIndex(group);
        store->setTwinFilterIndex(0);
    }
    // Moves passband `index` of the selected filter by `steps` (signed).
    void shift(int index, int steps)
    {
        // The passband has to be selected before the steps, since modifyTwinFilter() takes no
        // index. Each call moves it by one step of 10 Hz in these modes, and the selection then
        // returns to passband 0.
        store->setTwinFilterIndex(index);
        for (int i = 0; i < std::abs(steps); ++i)
            store->modifyTwinFilter(steps > 0 ? 1.0f : -1.0f);
        store->setTwinFilterIndex(0);
    }
    // Delivers what is still queued, so that checks made after it also see events that were posted
    // rather than sent.
    void drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

private slots:
    void initTestCase()
    {
        store = new VParamAdmin;
        parent = new EventRecorder;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase()
    {
        delete parent;
        delete store;
    }
    void init()
    {
        resetStore(store);
        // displayRangeFollowsTheFamily() changes this offset, and it would shift the CW numbers of
        // later tests.
        store->setTwinFilterGroupOffset(kCw, 0.0f);
        for (int mode : {kLsb, kCw, kAm, kNfm}) {
            store->setVfoFront("mode", mode);
            // Resetting works on the selected filter, so each of the three groups has to be
            // selected in turn before the mode is left on group 0.
            for (int g = 0; g < 3; ++g) {
                store->setTwinFilterGroupIndex(g);
                store->resetTwinFilter();
            }
            store->setTwinFilterGroupIndex(0);
        }
        store->setTwinFilterIndex(0);
        // Drops what earlier tests recorded; the size checks count from an empty list.
        parent->seen.clear();
    }

    void labelsShowBandwidthShiftAndFilter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("steps1");   // shifts of passband 1
        QTest::addColumn<int>("steps2");   // shifts of passband 2
        QTest::addColumn<QString>("bw");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("filter");
        // The default passbands both run from 50 to 2950, so their overlap is 2900 wide. The
        // bandwidth is this overlap and the shift is how far its middle has moved.
        QTest::newRow("ssb default, no shift") << kLsb << 0 << 0 << 0 << "BW: 2900" << "SHIFT: 0" << "FILTER 1";
        // Passband 1 moves to 80..2980. The overlap 80..2950 is 2870 wide and its middle goes from
        // 1500 to 1515.
        QTest::newRow("ssb narrowed up") << kLsb << 0 << 3 << 0 << "BW: 2870" << "SHIFT: +15" << "FILTER 1*";
        // Passband 2 moves to 0..2900. The overlap 50..2900 is 2850 wide and its middle lies at
        // 1475, hence -25.
        QTest::newRow("ssb narrowed down") << kLsb << 0 << 0 << -5 << "BW: 2850" << "SHIFT: -25" << "FILTER 1*";
        // With both moved by 20 the width stays as it was, but the star still marks the filter as
        // changed.
        QTest::newRow("ssb both moved up") << kLsb << 1 << 2 << 2 << "BW: 2400" << "SHIFT: +20" << "FILTER 2*";
        QTest::newRow("cw filter 2") << kCw << 1 << 0 << 0 << "BW: 250" << "SHIFT: 0" << "FILTER 2";
        QTest::newRow("am filter 3") << kAm << 2 << 0 << 0 << "BW: 9000" << "SHIFT: 0" << "FILTER 3";
        QTest::newRow("wfm") << kWfm << 0 << 0 << 0 << "BW: 16000" << "SHIFT: 0" << "FILTER 1";
    }
    void labelsShowBandwidthShiftAndFilter()
    {
        QFETCH(int, mode);
        QFETCH(int, group);
        QFETCH(int, steps1);
        QFETCH(int, steps2);
        useFilter(mode, group);
        shift(0, steps1);
        shift(1, steps2);
        // The labels are read without showing the panel, so construction alone has to fill them.
        Panel p(parent, store);
        QTEST(p.bwLabel->text(), "bw");
        QTEST(p.shiftLabel->text(), "shift");
        QTEST(p.filterLabel->text(), "filter");
    }

    void displayRangeFollowsTheFamily_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<float>("pass1Low");
        QTest::addColumn<QString>("centre");
        // The title is the middle of the range: (-1500 + 4500) / 2 = 1500.
        QTest::newRow("ssb") << kLsb << 0 << 800 << -1500.0f << 4500.0f << 50.0f << "1500";
        QTest::newRow("cw pitch 800") << kCw << 0 << 800 << -1200.0f << 1200.0f << -250.0f << "0";
        // Pitch 600 gives an offset of 600 - 800 = -200. It moves the range from -1200..1200 to
        // -1400..1000 and the passband edge from -250 to -450.
        QTest::newRow("cw pitch 600") << kCw << 0 << 600 << -1400.0f << 1000.0f << -450.0f << "-200";
        // The wider filter changes the passband edge, but the range is the same as in the row
        // above: it depends on the mode and the offset, not on the chosen filter.
        QTest::newRow("cw wide filter, pitch 600") << kCw << 2 << 600 << -1400.0f << 1000.0f << -800.0f << "-200";
        QTest::newRow("am") << kAm << 1 << 800 << -11000.0f << 11000.0f << -6000.0f << "0";
        QTest::newRow("nfm") << kNfm << 2 << 800 << -8500.0f << 8500.0f << -3500.0f << "0";
        QTest::newRow("wfm") << kWfm << 0 << 800 << -13000.0f << 13000.0f << -8000.0f << "0";
    }
    void displayRangeFollowsTheFamily()
    {
        QFETCH(int, mode);
        QFETCH(int, group);
        QFETCH(int, pitch);
        // The main window keeps the CW offset at the pitch less 800 Hz.
        store->setTwinFilterGroupOffset(kCw, float(pitch - 800));
        // The offset is already in place when the filter is chosen and the panel is built, as the
        // panel is checked without a later update.
        useFilter(mode, group);
        Panel p(parent, store);
        QTEST(p.graphic->minFreq, "low");
        QTEST(p.graphic->maxFreq, "high");
        QTEST(p.graphic->filter1.lo, "pass1Low");
        QTEST(p.graphic->title, "centre");
        QTEST(p.graphic->subtitle, "centre");
    }

    void knobMovesTheSelectedPassbandUntilALimit()
    {
        // CW filter 2: -125..125 inside -250..250, twelve steps of 10 Hz up.
        useFilter(kCw, 1);
        Panel p(parent, store);
        // A negative delta moves the passband up. After twelve steps it is at -5..245; a
        // thirteenth would end at 255, beyond the limit of 250, so the remaining eight turns
        // change nothing.
        for (int i = 0; i < 20; ++i)
            p.wheel(-1);
        vnnamespace::vtwinfilter_t f = store->twinFilter();
        QCOMPARE(f.passband[0], vnnamespace::vtwinfilter_fp_t(-5, 245));
        QCOMPARE(f.passband[1], vnnamespace::vtwinfilter_fp_t(-125, 125));
        // The overlap is now -5..125, and its middle is 60.
        QCOMPARE(p.shiftLabel->text(), QString("SHIFT: +60"));
        // A knob turn of several steps still moves one step.
        p.wheel(5);
        f = store->twinFilter();
        QCOMPARE(f.passband[0], vnnamespace::vtwinfilter_fp_t(-15, 235));
        // Turns of the unmodified knob are used up by the panel, including those that met the
        // limit.
        QVERIFY(parent->seen.isEmpty());
    }

    void fixedFiltersMoveNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("nfm") << kNfm;
        QTest::newRow("wfm") << kWfm;
    }
    void fixedFiltersMoveNothing()
    {
        QFETCH(int, mode);
        useFilter(mode, 0);
        const vnnamespace::vtwinfilter_t before = store->twinFilter();
        Panel p(parent, store);
        // An empty label makes a refresh visible even though the filter values stay the same.
        p.bwLabel->clear();
        p.wheel(-1);
        p.wheel(1);
        const vnnamespace::vtwinfilter_t after = store->twinFilter();
        QCOMPARE(after.passband[0], before.passband[0]);
        QCOMPARE(after.passband[1], before.passband[1]);
        QVERIFY(!p.bwLabel->text().isEmpty());   // refreshed all the same
        QVERIFY(parent->seen.isEmpty());
    }

    // The selected passband is held in three places, the index in the store, editIndex in the
    // filter and activeFilter in the graphic, and Enter has to switch them together.
    void enterSwapsThePassbandAndUpDownStepIt()
    {
        useFilter(kLsb, 0);
        Panel p(parent, store);
        p.tap(Qt::Key_Enter);
        QCOMPARE(store->twinFilterIndex(), 1);
        QCOMPARE(store->twinFilter().editIndex, 1);
        QCOMPARE(p.graphic->activeFilter, 1);

        p.tap(Qt::Key_Up);
        drain();
        // One step up from 50..2950. The two steps down that follow lead to 40..2940, while
        // passband 0 keeps its default.
        QCOMPARE(store->twinFilter().passband[1], vnnamespace::vtwinfilter_fp_t(60, 2960));
        p.tap(Qt::Key_Down);
        p.tap(Qt::Key_Down);
        drain();
        QCOMPARE(store->twinFilter().passband[1], vnnamespace::vtwinfilter_fp_t(40, 2940));
        QCOMPARE(store->twinFilter().passband[0], vnnamespace::vtwinfilter_fp_t(50, 2950));

        p.tap(Qt::Key_Enter);
        QCOMPARE(store->twinFilterIndex(), 0);
        QCOMPARE(p.graphic->activeFilter, 0);
        // None of the releases reached the main window; the presses go on
        // to it as every unused press does.
        drain();
        for (const auto& e : parent->seen)
            QCOMPARE(e.type, QEvent::KeyPress);
        // Five taps were made: Enter, Up, Down, Down and Enter. Each leaves one press in the
        // recorder.
        QCOMPARE(parent->seen.size(), 5);
    }

    // Sends nine inputs that the panel has no use for and expects nine records in the same order,
    // with delta, modifiers, key, text and code intact.
    void unusedInputReachesTheParentUnchanged()
    {
        useFilter(kLsb, 0);
        const vnnamespace::vtwinfilter_t before = store->twinFilter();
        Panel p(parent, store);
        // The same knob movement without the modifier would move the passband; the modifier alone
        // makes it belong to the main window.
        p.wheel(3, kMainKnob);
        p.wheel(-2, Qt::AltModifier);
        p.wheel(0);
        // Only the press is sent. Stepping happens on release, so the filter must stay as it is.
        p.key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, "HMIC-UP");
        p.key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        p.key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        // This release has no press before it and carries a modifier, so it must not swap the
        // passband.
        p.key(QEvent::KeyRelease, Qt::Key_Enter, Qt::ControlModifier, "x");
        VRadioEvent click(QEvent::Type(VRadioEvent::Clicked), 207);
        QApplication::sendEvent(&p, &click);
        VRadioEvent longPress(QEvent::Type(VRadioEvent::LongPressed), 221);
        QApplication::sendEvent(&p, &longPress);
        drain();

        const vnnamespace::vtwinfilter_t after = store->twinFilter();
        QCOMPARE(after.passband[0], before.passband[0]);
        QCOMPARE(store->twinFilterIndex(), 0);
        const auto& s = parent->seen;
        QCOMPARE(s.size(), 9);
        QCOMPARE(s[0].type, QEvent::Wheel);
        QCOMPARE(s[0].delta, 3);
        QCOMPARE(s[0].mods, kMainKnob);
        QCOMPARE(s[1].delta, -2);
        QCOMPARE(s[1].mods, Qt::KeyboardModifiers(Qt::AltModifier));
        QCOMPARE(s[2].delta, 0);
        QCOMPARE(s[3].type, QEvent::KeyPress);
        QCOMPARE(s[3].key, int(Qt::Key_Up));
        QCOMPARE(s[3].text, QString("HMIC-UP"));
        QCOMPARE(s[4].key, int(Qt::Key_A));
        QCOMPARE(s[5].type, QEvent::KeyRelease);
        QCOMPARE(s[5].key, int(Qt::Key_A));
        QCOMPARE(s[6].type, QEvent::KeyRelease);
        QCOMPARE(s[6].key, int(Qt::Key_Enter));
        QCOMPARE(s[6].mods, Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(s[7].type, QEvent::Type(VRadioEvent::Clicked));
        QCOMPARE(s[7].code, 207u);
        QCOMPARE(s[8].type, QEvent::Type(VRadioEvent::LongPressed));
        QCOMPARE(s[8].code, 221u);
    }

    void functionKeysChooseAndRestoreFilters()
    {
        useFilter(kLsb, 0);
        // Moves the first filter off its default, so that the star in its label and the later
        // reset with F4 have something to show.
        shift(0, 4);
        auto* p = new Panel(parent, store);
        // A failed check inside the callback returns from the callback alone. This flag tells the
        // test function that the checks got to the end.
        int shown = 0;
        const int result = run<Panel>(p, [&](Panel* d) {
            d->key(QEvent::KeyPress, Qt::Key_F3);
            auto* f3 = d->findChild<QPushButton*>("Button_F3");
            // The button on screen follows the key: down while it is held, up again after the
            // release.
            QVERIFY(f3 && f3->isDown());
            d->key(QEvent::KeyRelease, Qt::Key_F3);
            QVERIFY(!f3->isDown());
            QCOMPARE(store->twinFilterGroupIndex(), 2);
            d->key(QEvent::KeyPress, Qt::Key_F1);
            d->key(QEvent::KeyRelease, Qt::Key_F1);
            // Returning to filter 1 keeps its moved passband, which is why the label still has its
            // star.
            QCOMPARE(store->twinFilterGroupIndex(), 0);
            // The label follows when the main window reports the change.
            d->updateFilter();
            QCOMPARE(d->filterLabel->text(), QString("FILTER 1*"));
            // F4 restores the default of the selected filter, here 50..2950.
            d->key(QEvent::KeyPress, Qt::Key_F4);
            d->key(QEvent::KeyRelease, Qt::Key_F4);
            QCOMPARE(store->twinFilter().passband[0], vnnamespace::vtwinfilter_fp_t(50, 2950));
            d->updateFilter();
            QCOMPARE(d->filterLabel->text(), QString("FILTER 1"));
            shown = 1;
            // F5 closes the panel, and run() then returns Rejected, unlike the Ctrl keys, which
            // close it with Accepted.
            d->key(QEvent::KeyPress, Qt::Key_F5);
            d->key(QEvent::KeyRelease, Qt::Key_F5);
        });
        QCOMPARE(shown, 1);
        QCOMPARE(result, int(QDialog::Rejected));
        drain();
        // Function keys are consumed entirely, while the presses of Enter, Up and Down are passed
        // on.
        QVERIFY(parent->seen.isEmpty());
    }

    void ctrlKeysCloseAndGoOn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("ctrl+f") << int(Qt::Key_F) << "HMIC-F";
        // Digit keys have consecutive codes, so Key_0 + k covers Ctrl+1 to Ctrl+6.
        for (int k = 1; k <= 6; ++k)
            QTest::newRow(qPrintable(QString("ctrl+%1").arg(k))) << int(Qt::Key_0 + k) << QString("^%1").arg(k);
    }
    void ctrlKeysCloseAndGoOn()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        useFilter(kLsb, 0);
        auto* p = new Panel(parent, store);
        // Turns null when the panel is destroyed, which makes it possible to check below that
        // closing also deletes it.
        QPointer<Panel> guard(p);
        const int result = dlgtest::run<Panel>(p, [&](Panel* d) {
            // The press alone closes the panel; no release is sent, so exactly one event is
            // expected at the parent.
            d->key(QEvent::KeyPress, key, Qt::ControlModifier, text);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Lets the forwarded key arrive and a pending deletion take place before both are checked.
        drain();
        QVERIFY(!guard);
        QCOMPARE(parent->seen.size(), 1);
        QCOMPARE(parent->seen[0].key, key);
        QCOMPARE(parent->seen[0].text, text);
        QCOMPARE(parent->seen[0].mods, Qt::KeyboardModifiers(Qt::ControlModifier));
    }

    void functionButtonsAnnounceTheirLabels()
    {
        Panel p(parent, store);
        QList<QPair<int, QString>> labels;
        connect(&p, &VRadioFilterSetting::sig_setFunctionButtons, this,
                [&](int i, const QString& tag, const QString& value) {
                    QVERIFY(value.isEmpty());
                    labels.append({i, tag});
                });
        // The signal is handled during this call, so the list is complete when it returns. The
        // index counts from 0, so F1 is 0 and F4 is 3; the fifth button is announced with an empty
        // label.
        p.updateFunctionButtons();
        QCOMPARE(labels, (QList<QPair<int, QString>>{
                             {0, "FILTER1"}, {1, "FILTER2"}, {2, "FILTER3"}, {3, "DEFAULT"}, {4, ""}}));
    }

    void instancesAreCounted()
    {
        // Holds only if the panels of the earlier tests are gone, both those on the stack and
        // those given to run().
        QCOMPARE(VRadioFilterSetting::instanceCount, 0);
        auto* a = new Panel(parent, store);
        QCOMPARE(VRadioFilterSetting::instanceCount, 1);
        a->deleteLater();
        // deleteLater() just queues the deletion, and no event loop gets a turn inside this
        // function, so the event is delivered by hand before the count is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(VRadioFilterSetting::instanceCount, 0);
    }
};

KR_TEST_MAIN_GUI(TestVRadioFilterSetting)
#include "tst_vradiofiltersetting.moc"
