#include "../../sim/simharness.h"
#include "dialogfactorymode.h"
#include "krtest.h"
#include "mainwidget.h"
#include "servicepanels.h"
#include "swrscanpanel.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vscopegl.h"
#include "windowinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace kr530;

// The window opens the service panels on the simulated older board: the
// sweep walks the board's VFO over an antenna and reads its SWR; the
// calibration dialog keys the board and saves its block.
class TestKr530ServicePanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
    }
    void sweepFindsTheAntenna();
    void calibrationKeysAndSaves();
    void backlightKeyStepsWhileAPanelIsOpen_data();
    void backlightKeyStepsWhileAPanelIsOpen();
    void toolsF2OpensTheSweep();

private:
    // Runs `inside` once the modal panel of type T is up, then closes it.
    template <typename T>
    bool whileOpen(const std::function<void(T*)>& inside, const std::function<void()>& open)
    {
        bool ran = false;
        bool started = false;
        QTimer::singleShot(0, this, [&] {
            started = true;
            T* panel = nullptr;
            krtest::waitFor([&] { return (panel = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
                            20000);
            if (panel) {
                inside(panel);
                ran = true;
                panel->close();
            }
        });
        open();
        // Nothing modal opened: the check still runs (and gives up) before
        // its captures go out of scope.
        krtest::waitFor([&] { return started; }, 20000);
        return ran;
    }
    QString sim(const char* what) { return m_sim.value(QString::fromLatin1(what)); }
    static void key(QWidget* to, QEvent::Type type, int k, const QString& text = QString())
    {
        QKeyEvent e(type, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &e);
    }

    SimHarness m_sim;
};

void TestKr530ServicePanels::sweepFindsTheAntenna()
{
    MainWidget w;
    VParamAdmin* s = w.paramAdmin();
    s->setVfoFront(QStringLiteral("freq"), 14200000);
    s->setVfoFront(QStringLiteral("mode"), 2);
    s->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_spd"), 4);   // 32 columns a reading
    QVERIFY(krtest::waitFor([&] { return sim("get vfoa:freq") == QLatin1String("14200000"); }, 20000));
    QCOMPARE(m_sim.command(QStringLiteral("swr antenna 14200000 20000")), QStringLiteral("OK 10"));
    QSet<QString> tuned;
    bool sawScanBit = false;
    const bool ran = whileOpen<DialogSwrScanner>([&](DialogSwrScanner* d) {
        // The board transmits for the sweep and follows it point by point.
        krtest::waitFor([&] {
            sawScanBit = sawScanBit || sim("get swrscan") == QLatin1String("1");
            tuned.insert(sim("get vfoa:freq"));
            return sawScanBit && tuned.size() >= 8;
        }, 60000);
        // One whole sweep: the lowest SWR lies at the resonance, the middle
        // column (a point or two late: a reading may still be of the last
        // point).
        int wraps = 0;
        int last = d->column();
        QVERIFY(krtest::waitFor([&] {
            if (d->column() < last)
                ++wraps;
            last = d->column();
            return wraps >= 2;
        }, 120000));
        const std::vector<float>& v = d->smoothedSwr();
        int lowest = 0;
        for (int c = 0; c < d->columns(); c += d->pointPixels())
            if (v[size_t(c)] > 0 && (v[size_t(lowest)] <= 0 || v[size_t(c)] < v[size_t(lowest)]))
                lowest = c;
        QVERIFY2(qAbs(lowest - d->columns() / 2) <= 3 * d->pointPixels(), qPrintable(QString::number(lowest)));
        QCOMPARE(sim("get vfoa:mode"), QStringLiteral("6"));   // AM
        QCOMPARE(sim("get txpwr"), QStringLiteral("50"));      // 5.0 W
    }, [&] { openSwrScanner(&w); });
    QVERIFY(ran);
    QVERIFY(sawScanBit);
    QVERIFY2(tuned.size() >= 8, qPrintable(QStringList(tuned.values()).join(' ')));
    // Closed: no longer transmitting, the VFO, mode and power back.
    QVERIFY(krtest::waitFor([&] { return sim("get swrscan") == QLatin1String("0"); }, 20000));
    QVERIFY(krtest::waitFor([&] { return sim("get vfoa:freq") == QLatin1String("14200000"); }, 20000));
    QCOMPARE(s->vfoFront(QStringLiteral("mode")).value.toInt(), 2);
}

void TestKr530ServicePanels::calibrationKeysAndSaves()
{
    MainWidget w;
    const int commits = sim("get hostcmds").split(' ', Qt::SkipEmptyParts).size();
    const bool ran = whileOpen<DialogFactoryMode>([&](DialogFactoryMode* d) {
        QCOMPARE(int(w.radio->factoryMode.load()), 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &release);
        QVERIFY(krtest::waitFor([&] { return sim("get caltx") == QLatin1String("1"); }, 20000));
        d->functionButton(0)->click();
        d->functionButton(3)->click();
        QCOMPARE(d->saveState(), int(DialogFactoryMode::Saved));
    }, [&] { openFactoryMode(&w); });
    QVERIFY(ran);
    QCOMPARE(int(w.radio->factoryMode.load()), 0);
    QVERIFY(krtest::waitFor([&] { return sim("get caltx") == QLatin1String("0"); }, 20000));
    QCOMPARE(sim("get hostcmds").split(' ', Qt::SkipEmptyParts).size(), commits + 1);
}

// The backlight key while the sweep or the calibration dialog is open: the
// panel hands its click on, and the window steps the level as it does
// without a panel.
void TestKr530ServicePanels::backlightKeyStepsWhileAPanelIsOpen_data()
{
    QTest::addColumn<bool>("sweep");
    QTest::newRow("SWR SCAN") << true;
    QTest::newRow("calibration") << false;
}

void TestKr530ServicePanels::backlightKeyStepsWhileAPanelIsOpen()
{
    QFETCH(bool, sweep);
    MainWidget w;
    w.paramAdmin()->setParamItem(QStringLiteral("wparam"), QStringLiteral("bllevel"), 2);
    bool stepped = false;
    auto inside = [&](QWidget* panel) {
        krtest::sendRadioEvent(panel, 1000, 216);
        stepped = krtest::waitFor(
            [&] { return w.paramAdmin()->paramItem(QStringLiteral("wparam"), QStringLiteral("bllevel")).value.toInt() == 3; },
            30000);
    };
    const bool ran = sweep ? whileOpen<DialogSwrScanner>(inside, [&] { openSwrScanner(&w); })
                           : whileOpen<DialogFactoryMode>(inside, [&] { openFactoryMode(&w); });
    QVERIFY(ran);
    QVERIFY(stepped);
}

// The tools menu's F2, as the front panel's key arrives: the sweep opens
// over the band scope and the board transmits for it until it closes.
void TestKr530ServicePanels::toolsF2OpensTheSweep()
{
    MainWidget w;
    w.mfkGroupIndex = 1;
    w.redrawFunctionKeys(1);
    bool scanning = false;
    QRect placed;
    const bool ran = whileOpen<DialogSwrScanner>([&](DialogSwrScanner* d) {
        placed = d->geometry();
        scanning = krtest::waitFor([&] { return sim("get swrscan") == QLatin1String("1"); }, 20000);
    }, [&] {
        key(&w, QEvent::KeyPress, Qt::Key_F2);
        key(&w, QEvent::KeyRelease, Qt::Key_F2);
    });
    QVERIFY(ran);
    QVERIFY(scanning);
    QCOMPARE(placed.topLeft(), w.bandScope->pos());
    QCOMPARE(placed.width(), 800);
    QVERIFY(krtest::waitFor([&] { return sim("get swrscan") == QLatin1String("0"); }, 20000));
}

KR_TEST_MAIN_GUI(TestKr530ServicePanels)
#include "tst_kr530servicepanels.moc"
