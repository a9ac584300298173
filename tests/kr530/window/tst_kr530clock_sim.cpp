#include "../../sim/simharness.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "vclocktick.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradio.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace kr530;

// The older window's clock tick on the simulated older board: battery
// glyphs, the low-battery countdown and its power-off, its hold-offs and
// the power-source ceilings, all from the board's status.
class TestKr530ClockSim : public QObject
{
    Q_OBJECT

    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;

    QString sim(const QString& line) { return m_sim.command(line); }

    // The window with its tick driven by the test on a fixed clock; the
    // power-off is the device record's.
    void openWindow()
    {
        m_w = kr530test::newWindow();
        VClockTick::Hooks hooks;
        hooks.now = [] { return QDateTime(QDate(2026, 3, 9), QTime(23, 4, 5), Qt::UTC); };
        hooks.powerOff = [] { vradio_power_off(); };
        m_w->clockTick = std::make_unique<VClockTick>(m_w->paramAdmin(), hooks, vclock_profile_t::kr530());
    }

    // The board on battery at `percent` with `volts` at the battery, seen
    // by the record.
    bool onBattery(int percent, double volts = 6.9)
    {
        sim(QStringLiteral("status clear 3"));
        sim(QStringLiteral("voltage 11.8 %1").arg(volts));
        sim(QStringLiteral("battery %1").arg(percent));
        return krtest::waitFor([&] {
            return vradio_battery_level() == percent && vradio_has_ext_power() == 0 && vradio_link_alive() != 0
                && qAbs(vradio_battery_voltage() - volts) < 0.05;
        }, 20000);
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            m_w->slot_rtcUpdate();
    }

    QString info() const { return m_w->infoLabel->isVisible() ? m_w->infoLabel->text() : QString(); }

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
    }

    void init()
    {
        sim(QStringLiteral("link restore"));
        openWindow();
        m_w->show();
        QVERIFY(onBattery(50));
    }

    void cleanup()
    {
        m_w.reset();
        VPowerOffMark::lift();   // the radio would be off; the next case goes on
    }

    void batteryGlyphs_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("colour");
        QTest::newRow("80") << 80 << 0xF240 << "white";
        QTest::newRow("79") << 79 << 0xF241 << "white";
        QTest::newRow("60") << 60 << 0xF241 << "white";
        QTest::newRow("59") << 59 << 0xF242 << "yellow";
        QTest::newRow("40") << 40 << 0xF242 << "yellow";
        QTest::newRow("39") << 39 << 0xF243 << "red";
        QTest::newRow("20") << 20 << 0xF243 << "red";
        QTest::newRow("19") << 19 << 0xF244 << "red";
        QTest::newRow("5") << 5 << 0xF244 << "red";
        QTest::newRow("4") << 4 << 0xF244 << "red";
    }
    // The first nine ticks hide the power items; the tenth shows them, the
    // glyph and colour following the board's level but the voltage still
    // the start-up 13.8 V; the next reads the board's. The clock shows the
    // local and UTC time.
    void batteryGlyphs()
    {
        QFETCH(int, percent);
        QFETCH(int, glyph);
        QFETCH(QString, colour);
        ticks(9);
        QVERIFY(m_w->ui->pushButton_Charge->isHidden());
        QVERIFY(onBattery(percent));
        ticks(1);
        QVERIFY(m_w->ui->pushButton_Charge->isVisible());
        QCOMPARE(m_w->ui->pushButton_Charge->text(), QString(QChar(glyph)));
        QVERIFY2(m_w->ui->pushButton_Charge->styleSheet().contains(QStringLiteral("color:") + colour),
                 qPrintable(m_w->ui->pushButton_Charge->styleSheet()));
        QCOMPARE(m_w->ui->pushButton_Battery->text(), QStringLiteral("13.8V"));
        ticks(1);
        QCOMPARE(m_w->ui->pushButton_Battery->text(), QStringLiteral("11.8V"));
        QVERIFY(m_w->ui->labelTime->text().contains(QStringLiteral("UTC 23:04")));
        QVERIFY(info().isEmpty());
    }

    // Below 5 % on battery: ten seconds of grace, then 29S to 0S, then the
    // store written back, the power-off bit raised and "poweroff" run.
    void lowBatteryPowersOff()
    {
        ticks(10);
        QVERIFY(onBattery(4));
        m_w->paramAdmin()->setParamItem("wparam", "rxvol", 7);
        const int logStart = krtest::commandLog().size();
        ticks(VClockTick::kLowBatteryGrace - 1);
        QVERIFY(info().isEmpty());
        for (int left = 29; left >= 1; --left) {
            ticks(1);
            QCOMPARE(info(), QStringLiteral("LOW BATTERY, POWER DOWN IN %1S").arg(left));
        }
        QVERIFY(!krtest::commandLog().mid(logStart).join('\n').contains(QLatin1String("poweroff")));
        ticks(1);
        QCOMPARE(info(), QStringLiteral("LOW BATTERY, POWER DOWN IN 0S"));
        QVERIFY(krtest::commandLog().mid(logStart).join('\n').contains(QLatin1String("line\trun\tpoweroff")));
        QCOMPARE(m_w->paramAdmin()->getDbItem("wparam", "rxvol").value.toInt(), 7);
        QVERIFY(krtest::waitFor([&] { return (m_sim.value(QStringLiteral("get flags")).toLongLong(nullptr, 0) >> 16) & 1; },
                                20000));
    }

    // A weak battery from the start: the ten start-up ticks count it as
    // full, the grace runs over the next ten, the countdown follows.
    void weakBatteryAtStart()
    {
        QVERIFY(onBattery(4));
        ticks(10 + VClockTick::kLowBatteryGrace - 1);
        QVERIFY(info().isEmpty());
        ticks(1);
        QCOMPARE(info(), QStringLiteral("LOW BATTERY, POWER DOWN IN 29S"));
    }

    // External power, a dropped link or a battery at 7.3 V stops the
    // countdown at once and resets it: the grace runs again in full.
    void holdOffsResetTheCountdown_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("release");
        QTest::newRow("external power") << "status set 3" << "status clear 3";
        QTest::newRow("link drop") << "link drop" << "link restore";
        QTest::newRow("7.3 V") << "voltage 11.8 7.3" << "voltage 11.8 6.9";
    }
    void holdOffsResetTheCountdown()
    {
        QFETCH(QString, hold);
        QFETCH(QString, release);
        ticks(10);
        QVERIFY(onBattery(4));
        ticks(VClockTick::kLowBatteryGrace + 3);
        QCOMPARE(m_w->clockTick->lowBatteryCount, 4);
        sim(hold);
        QVERIFY(krtest::waitFor([&] {
            return vradio_has_ext_power() != 0 || vradio_link_alive() == 0 || vradio_battery_voltage() >= 7.29f;
        }, 20000));
        ticks(1);
        QCOMPARE(m_w->clockTick->lowBatteryCount, 0);
        QCOMPARE(m_w->clockTick->lowBatteryGrace, VClockTick::kLowBatteryGrace);
        sim(release);
        QVERIFY(onBattery(4));
        // The whole grace again (after external power, also the debounce
        // that takes the battery in).
        int n = 0;
        while (m_w->clockTick->lowBatteryCount == 0 && n < 30) {
            ticks(1);
            ++n;
        }
        QCOMPARE(m_w->clockTick->lowBatteryCount, 1);
        QVERIFY2(n >= VClockTick::kLowBatteryGrace, qPrintable(QString::number(n)));
    }

    // The debounce applies 10 W or 5 W five to six seconds after the change;
    // on battery "bllevel" at its maximum halves.
    void powerSourceCeilings()
    {
        VParamAdmin* store = m_w->paramAdmin();
        const int maximum = store->paramItem("wparam", "bllevel").max.toInt();
        sim(QStringLiteral("status set 3"));
        QVERIFY(krtest::waitFor([] { return vradio_has_ext_power() != 0; }, 20000));
        ticks(20);
        QCOMPARE(store->txPowerMax.load(), 10.0f);
        store->setParamItem("wparam", "bllevel", maximum);
        QVERIFY(onBattery(60));
        ticks(6);
        QCOMPARE(store->txPowerMax.load(), 10.0f);
        ticks(1);
        QCOMPARE(store->txPowerMax.load(), 5.0f);
        QCOMPARE(store->paramItem("wparam", "bllevel").value.toInt(), maximum / 2);
    }
};

KR_TEST_MAIN_GUI(TestKr530ClockSim)
#include "tst_kr530clock_sim.moc"
