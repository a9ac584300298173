#include "failingstandin.h"
#include "krtest.h"
#include "messagecapture.h"
#include "standingate.h"
#include "vbacklight.h"
#include "vclocktick.h"
#include "vcommandqueue.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"

#include <QFile>
#include <QSignalSpy>

#include <ctime>

#include <memory>

namespace {

const QString kWparam = QStringLiteral("wparam");

using krtest::MessageCapture;

// The backlight's lines run on their own queue: what was asked has run
// once it is idle.
void drainBacklight()
{
    VCommandQueue::backlight()->waitForIdle(krtest::scaledMs(30000));
}

QStringList commandsSince(int from)
{
    drainBacklight();
    return krtest::commandsSince(from);
}

// Where the lines asked from here on start in the log.
int logSize()
{
    drainBacklight();
    return krtest::commandLog().size();
}

QString readBacklight()
{
    drainBacklight();
    QFile f(krtest::sysroot() + QStringLiteral("/sys/class/backlight/backlight/brightness"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QStringLiteral("<missing>");
}

vclock_report_t onBattery(int percent)
{
    vclock_report_t r;
    r.battery = percent;
    return r;
}

vclock_report_t onExternal(int percent)
{
    vclock_report_t r;
    r.extPower = true;
    r.battery = percent;
    return r;
}

// On battery with a low battery voltage and the link alive: only the level
// decides.
vclock_report_t lowBattery(int percent)
{
    vclock_report_t r;
    r.battery = percent;
    r.volt1 = 7.0f;
    r.volt2 = 7.0f;
    return r;
}

// Queued: the runner's asynchronous form.
const QString kBacklightEcho = QStringLiteral("async-line run echo %1 \\>/sys/class/backlight/backlight/brightness");

} // namespace

Q_DECLARE_METATYPE(vclock_report_t)

class TestVClockTick : public QObject
{
    Q_OBJECT

    std::unique_ptr<VParamAdmin> m_store;
    int m_caseNo = 0;
    int m_logStart = 0;

    void setItem(const char* name, const QVariant& v) { m_store->setParamItem(kWparam, QLatin1String(name), v); }
    QVariant item(const char* name) const { return m_store->paramItem(kWparam, QLatin1String(name)).value; }

    // Runs the start-up delay out (ten ticks) and the debounce of the
    // source it ends on, so the next change starts from a settled state.
    static void settle(VClockTick& tick, const vclock_report_t& r)
    {
        for (int i = 0; i < 20; ++i)
            tick.tick(r);
        QCOMPARE(tick.powerIconDelay, 0);
        QCOMPARE(tick.powerSourceState, 0);
    }

    // Settled, then ticked until its power-off begins: the low battery's
    // countdown ends, or the board's power fail counts 0. The command log
    // is read from there.
    void tickToPowerOff(VClockTick& tick, bool battery)
    {
        if (battery) {
            settle(tick, lowBattery(50));
            m_logStart = logSize();
            for (int i = 0; i < VClockTick::kLowBatteryGrace + VClockTick::kLowBatteryCountdown - 1; ++i)
                tick.tick(lowBattery(4));
            return;
        }
        vclock_report_t r = onExternal(100);
        settle(tick, r);
        m_logStart = logSize();
        r.powerFail = true;
        r.countdown = 0;
        tick.tick(r);
    }

private slots:
    void initTestCase()
    {
        // The time label's local part depends on the zone of the process.
        qputenv("TZ", "Etc/GMT-8");
        tzset();
        MessageCapture::install();
    }

    void init()
    {
        const QString db = krtest::sysroot() + QStringLiteral("/app/clock%1.db").arg(++m_caseNo);
        m_store = std::make_unique<VParamAdmin>(db, VParamAdmin::defaultTablePath());
        setItem("scr_saver", 0);
        setItem("bllevel", 10);
        m_logStart = logSize();
        MessageCapture::clear();
    }

    void cleanup()
    {
        m_store.reset();
        VPowerOffMark::lift();   // the radio would be off; the next case goes on
    }

    void timeLabel()
    {
        const QDateTime at(QDate(2026, 3, 9), QTime(23, 4, 5), Qt::UTC);
        VClockTick::Hooks hooks;
        hooks.now = [at] { return at; };
        VClockTick tick(m_store.get(), hooks);
        QCOMPARE(tick.tick(onExternal(100)).timeText,
                 QStringLiteral("<span style= \"font-family:Ubuntu Mono;font-size:20pt;font-weight:bold;"
                                "color:#ffffff;\">07:04:05  <span style= \"font-family:Ubuntu Mono;"
                                "font-size:18pt;font-weight:normal;color:#efefef;\"><br>UTC 23:04"));
    }

    void cwDecodeLine()
    {
        QCOMPARE(VClockTick::cwDecodeText(18.44f, QStringLiteral("CQ DE")), QStringLiteral("CW DECODE (18.4 WPM)\nCQ DE"));
        QCOMPARE(VClockTick::cwDecodeText(0.0f, QString()), QStringLiteral("CW DECODE (0.0 WPM)\n"));
    }

    void batteryTable_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("style");
        const QString red = QLatin1String(VClockTick::kStyleRed);
        const QString yellow = QLatin1String(VClockTick::kStyleYellow);
        const QString white = QLatin1String(VClockTick::kStyleWhite);
        QTest::newRow("0") << 0 << 0xF244 << red;
        QTest::newRow("19") << 19 << 0xF244 << red;
        QTest::newRow("20") << 20 << 0xF243 << yellow;
        QTest::newRow("35") << 35 << 0xF243 << yellow;
        QTest::newRow("39") << 39 << 0xF243 << yellow;
        QTest::newRow("40") << 40 << 0xF242 << yellow;
        QTest::newRow("59") << 59 << 0xF242 << yellow;
        QTest::newRow("60") << 60 << 0xF241 << white;
        QTest::newRow("79") << 79 << 0xF241 << white;
        QTest::newRow("80") << 80 << 0xF240 << white;
        QTest::newRow("100") << 100 << 0xF240 << white;
        QTest::newRow("above 100") << 120 << 0xF240 << white;
        QTest::newRow("negative") << -5 << 0xF244 << red;
    }
    void batteryTable()
    {
        QFETCH(int, percent);
        QFETCH(int, glyph);
        QFETCH(QString, style);
        VClockTick tick(m_store.get());
        const vclock_tick_result_t r = tick.tick(onBattery(percent));
        QCOMPARE(r.chargeText, QString(QChar(glyph)));
        QCOMPARE(r.chargeStyle, style);
        QCOMPARE(VClockTick::batteryStyle(percent), style);
    }

    void chargeIcon_data()
    {
        QTest::addColumn<bool>("noBattery");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<bool>("ext");
        QTest::addColumn<int>("chge");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        const QString red = QLatin1String(VClockTick::kStyleRed);
        const QString yellow = QLatin1String(VClockTick::kStyleYellow);
        const QString white = QLatin1String(VClockTick::kStyleWhite);
        const QString f243 = QString(QChar(0xF243));
        QTest::newRow("battery 35%") << false << false << false << 1 << 35 << f243 << yellow;
        QTest::newRow("external 35%, charger on, not charging")
            << false << false << true << 1 << 35 << QString(QChar(0xF1E6)) + ' ' + f243 << white;
        QTest::newRow("charging") << false << true << true << 1 << 35 << QString(QChar(0xF0E7)) + ' ' + f243 << white;
        QTest::newRow("charging, charger off")
            << false << true << true << 0 << 35 << QString(QChar(0xF1E6)) + ' ' + f243 << white;
        QTest::newRow("charging bit on battery, charger off") << false << true << false << 0 << 10
                                                              << QString(QChar(0xF244)) << red;
        QTest::newRow("no battery") << true << true << true << 1 << 90 << QString(QChar(0xF05E)) + ' ' + QChar(0xF240)
                                    << red;
    }
    void chargeIcon()
    {
        QFETCH(bool, noBattery);
        QFETCH(bool, charging);
        QFETCH(bool, ext);
        QFETCH(int, chge);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QFETCH(QString, style);
        setItem("chge", chge);
        vclock_report_t report = onBattery(percent);
        report.noBattery = noBattery;
        report.charging = charging;
        report.extPower = ext;
        VClockTick tick(m_store.get());
        const vclock_tick_result_t r = tick.tick(report);
        QCOMPARE(r.chargeText, text);
        QCOMPARE(r.chargeStyle, style);
    }

    // The first nine seconds hide the power icons and read 13.8V whatever
    // the board says; the tenth shows them with the reported supply.
    void startUpDelay()
    {
        VClockTick tick(m_store.get());
        vclock_report_t r = onBattery(50);
        r.volt1 = 7.2f;
        r.volt2 = 12.26f;
        r.powerFail = true;
        r.countdown = 4;
        for (int i = 1; i <= 9; ++i) {
            const vclock_tick_result_t res = tick.tick(r);
            QCOMPARE(res.powerIcons, vclock_tick_result_t::HideIcons);
            QCOMPARE(res.voltageText, QStringLiteral("13.8V"));
            QVERIFY2(res.infoText.isEmpty(), "no power-fail message during the start-up delay");
        }
        QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        vclock_tick_result_t res = tick.tick(r);
        QCOMPARE(res.powerIcons, vclock_tick_result_t::ShowIcons);
        QCOMPARE(res.voltageText, QStringLiteral("12.3V"));
        QCOMPARE(res.infoText, QStringLiteral("POWER FAIL, POWER DOWN IN 4S"));
        QCOMPARE(res.infoMs, 1000);
        res = tick.tick(r);
        QCOMPARE(res.powerIcons, vclock_tick_result_t::KeepIcons);
        // The delay ended on battery: its ceiling follows about six seconds later.
        for (int i = 0; i < 4; ++i)
            tick.tick(r);
        QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        tick.tick(r);
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        QVERIFY(!krtest::commandLog().join('\n').contains("poweroff"));
    }

    // Unplugging: the tick that sees it and five more keep the old ceiling,
    // the next applies 5 W, cuts "txpwr" and halves the backlight cap.
    void unplugAndPlugIn()
    {
        setItem("txpwr", 7.5f);
        VClockTick tick(m_store.get());
        QCOMPARE(tick.startBacklight, 10);
        settle(tick, onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        QCOMPARE(item("txpwr").toFloat(), 7.5f);

        for (int i = 0; i < 6; ++i) {
            tick.tick(onBattery(90));
            QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        }
        tick.tick(onBattery(90));
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        QCOMPARE(item("txpwr").toFloat(), 5.0f);
        QCOMPARE(item("bllevel").toInt(), 5);
        QVERIFY(!tick.extPowerShown);

        // Plugged in again: 8 W after the same debounce; the backlight
        // level and "txpwr" stay as they are.
        for (int i = 0; i < 6; ++i)
            tick.tick(onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        tick.tick(onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        QCOMPARE(item("txpwr").toFloat(), 5.0f);
        QCOMPARE(item("bllevel").toInt(), 5);
    }

    // Started on battery: the cap, half the start level but never below the
    // item's least, lowers a level above it and keeps one at or under it.
    // The screen stays lit, and the tick asks the store for nothing it
    // refuses.
    void batteryCapKeepsTheScreenLit_data()
    {
        QTest::addColumn<int>("startLevel");   // "bllevel" when the tick is made
        QTest::addColumn<int>("levelThen");    // "bllevel" when the battery applies
        QTest::addColumn<int>("expected");
        QTest::newRow("under the cap") << 10 << 3 << 3;
        QTest::newRow("start 2, cap 1") << 2 << 2 << 1;
        QTest::newRow("start 1 stays 1") << 1 << 1 << 1;
    }

    void batteryCapKeepsTheScreenLit()
    {
        QFETCH(int, startLevel);
        QFETCH(int, levelThen);
        QFETCH(int, expected);
        setItem("bllevel", startLevel);
        VClockTick tick(m_store.get());
        setItem("bllevel", levelThen);
        settle(tick, onBattery(90));
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        QCOMPARE(item("bllevel").toInt(), expected);
        QCOMPARE(readBacklight(), QString::number(expected));
        QVERIFY(!commandsSince(m_logStart).contains(kBacklightEcho.arg(0)));
        const QStringList refused = MessageCapture::messages().filter(QStringLiteral("refused"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    }

    // A key lights a dark screen even where the store reads no level.
    void resumeLightsWithoutAStoredLevel()
    {
        VClockTick tick(nullptr);
        tick.screenResume();
        QCOMPARE(commandsSince(m_logStart), QStringList({kBacklightEcho.arg(VClockTick::kLowestLitLevel)}));
        QCOMPARE(readBacklight(), QString::number(VClockTick::kLowestLitLevel));
    }

    // A blip shorter than the debounce changes no ceiling's direction: the
    // source at the end of the count is the one applied.
    void shortBlipAppliesCurrentSource()
    {
        VClockTick tick(m_store.get());
        settle(tick, onExternal(90));
        tick.tick(onBattery(90));
        for (int i = 0; i < 6; ++i)
            tick.tick(onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 8.0f);
        QCOMPARE(item("bllevel").toInt(), 10);
        QVERIFY(tick.extPowerShown);
    }

    // Count 3, 2, 1, 0: a message every second; at 0 every transmission is
    // ended, the parameters are written back and only then is "poweroff"
    // run, once.
    void powerFailCountdown()
    {
        QStringList order;
        VClockTick::Hooks hooks;
        auto step = [&](const QString& what) {
            order << (krtest::commandLog().join('\n').contains("poweroff") ? what + " after poweroff" : what);
        };
        hooks.releaseTransmit = [&] { step("release"); };
        hooks.writeBack = [&] {
            step("write-back");
            return m_store->syncDatabase();
        };
        VClockTick tick(m_store.get(), hooks);
        settle(tick, onExternal(100));
        setItem("txpwr", 3.5f);   // changed since the last write-back
        m_logStart = logSize();

        vclock_report_t r = onExternal(100);
        r.powerFail = true;
        for (int count : {3, 2, 1}) {
            r.countdown = count;
            const vclock_tick_result_t res = tick.tick(r);
            QCOMPARE(res.infoText, QStringLiteral("POWER FAIL, POWER DOWN IN %1S").arg(count));
            QCOMPARE(res.infoMs, 1000);
        }
        QVERIFY(order.isEmpty());
        QCOMPARE(commandsSince(m_logStart), QStringList());

        r.countdown = 0;
        QCOMPARE(tick.tick(r).infoText, QStringLiteral("POWER FAIL, POWER DOWN IN 0S"));
        QCOMPARE(order, QStringList({"release", "write-back"}));
        QCOMPARE(m_store->getDbItem(kWparam, QStringLiteral("txpwr")).value.toFloat(), 3.5f);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));

        // Still failing the next seconds: the message goes on, the power-off
        // is not run again.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tick.tick(r).infoText, QStringLiteral("POWER FAIL, POWER DOWN IN 0S"));
        QCOMPARE(order.size(), 2);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));
    }

    // The default hooks: the store's own write-back and the command runner.
    void powerFailDefaultHooks()
    {
        VClockTick tick(m_store.get());
        settle(tick, onExternal(100));
        setItem("txpwr", 2.5f);
        m_logStart = logSize();
        vclock_report_t r = onExternal(100);
        r.powerFail = true;
        r.countdown = 0;
        tick.tick(r);
        QCOMPARE(m_store->getDbItem(kWparam, QStringLiteral("txpwr")).value.toFloat(), 2.5f);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));
        QFile poweroffLog(krtest::sysroot() + QStringLiteral("/var/log/poweroff.log"));
        QVERIFY(poweroffLog.exists());

        // A power fail that clears and comes back writes back and powers off
        // again.
        r.powerFail = false;
        tick.tick(r);
        QVERIFY(!tick.powerFailPoweredOff);
        setItem("txpwr", 4.0f);
        r.powerFail = true;
        tick.tick(r);
        QCOMPARE(m_store->getDbItem(kWparam, QStringLiteral("txpwr")).value.toFloat(), 4.0f);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff", "line run poweroff"}));
    }

    // Either power-off marks itself before it lets the transmitter go, so
    // nothing keys from then on; the mark stays once "poweroff" ran, and a
    // failed command lifts it and says so.
    void everyPowerOffIsMarkedFirst_data()
    {
        QTest::addColumn<bool>("battery");   // the low battery's power-off, else the power fail's
        QTest::addColumn<bool>("fails");
        QTest::newRow("power fail") << false << false;
        QTest::newRow("power fail, the command fails") << false << true;
        QTest::newRow("low battery") << true << false;
        QTest::newRow("low battery, the command fails") << true << true;
    }
    void everyPowerOffIsMarkedFirst()
    {
        QFETCH(bool, battery);
        QFETCH(bool, fails);
        const auto failing = krtest::FailingStandIn::onlyIf(fails, QStringLiteral("/bin/poweroff"));
        QVERIFY(!failing || failing->isLaid());
        QSignalSpy failed(&VPowerOffMark::instance(), &VPowerOffMark::failed);
        int markedAtRelease = -1;
        VClockTick::Hooks hooks;
        hooks.releaseTransmit = [&] { markedAtRelease = VPowerOffMark::isSet(); };
        VClockTick tick(m_store.get(), hooks,
                        battery ? vclock_profile_t::kr530() : vclock_profile_t::standard());
        tickToPowerOff(tick, battery);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));
        QCOMPARE(markedAtRelease, 1);
        QCOMPARE(VPowerOffMark::isSet(), !fails);
        QCOMPARE(failed.count(), fails ? 1 : 0);
    }

    // Either power-off is let go of the tick's thread: the tick marks it and
    // releases the transmitter itself, then hands the write-back and the
    // command to where the program runs them; nothing of it runs in the tick.
    void powerOffRunsWhereItIsHanded_data()
    {
        QTest::addColumn<bool>("battery");
        QTest::newRow("power fail") << false;
        QTest::newRow("low battery") << true;
    }
    void powerOffRunsWhereItIsHanded()
    {
        QFETCH(bool, battery);
        QStringList order;
        std::function<void()> handed;
        VClockTick::Hooks hooks;
        hooks.releaseTransmit = [&] { order << QStringLiteral("release"); };
        hooks.writeBack = [&] {
            order << QStringLiteral("write back");
            return true;
        };
        hooks.runPowerOff = [&](std::function<void()> powerOff) {
            order << QStringLiteral("handed");
            handed = std::move(powerOff);
        };
        VClockTick tick(m_store.get(), hooks, battery ? vclock_profile_t::kr530() : vclock_profile_t::standard());
        tickToPowerOff(tick, battery);
        QCOMPARE(order, QStringList({"release", "handed"}));
        QVERIFY(VPowerOffMark::isSet());
        QVERIFY(commandsSince(m_logStart).isEmpty());
        QVERIFY(handed);
        handed();
        QCOMPARE(order, QStringList({"release", "handed", "write back"}));
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));
    }

    // Dim after two minutes; dimmed, not dark, until the off time.
    void dimWithoutOff()
    {
        setItem("scr_saver", 1);
        setItem("scr_dim_time", 2);
        setItem("scr_off_time", 100);
        VClockTick tick(m_store.get());
        for (int i = 0; i < 120; ++i)
            tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(1));
        QCOMPARE(commandsSince(m_logStart), QStringList());
        tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(2));
        QCOMPARE(commandsSince(m_logStart), QStringList({kBacklightEcho.arg(1)}));
        QCOMPARE(readBacklight(), QStringLiteral("1"));
        QVERIFY(MessageCapture::contains(QStringLiteral("[DEBUG] Screen Dim")));
        for (int i = 0; i < 300; ++i)
            tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(3));
        QCOMPARE(commandsSince(m_logStart).size(), 1);
        QVERIFY(!MessageCapture::contains(QStringLiteral("[DEBUG] Screen Off")));
    }

    void dimOffAndResume()
    {
        setItem("scr_saver", 1);
        setItem("scr_dim_time", 1);
        setItem("scr_off_time", 1);
        setItem("bllevel", 7);
        VClockTick tick(m_store.get());
        // 1 s to start the dim count, 60 s to dim, 1 s to start the off count, 60 s to dark.
        for (int i = 0; i < 121; ++i)
            tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(3));
        tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(4));
        QCOMPARE(readBacklight(), QStringLiteral("0"));
        QVERIFY(MessageCapture::contains(QStringLiteral("[DEBUG] Screen Off")));
        for (int i = 0; i < 10; ++i)
            tick.tick(onExternal(100));
        QCOMPARE(tick.screenState, quint8(4));

        tick.screenResume();
        QCOMPARE(tick.screenState, quint8(0));
        QCOMPARE(readBacklight(), QStringLiteral("7"));
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({kBacklightEcho.arg(1), kBacklightEcho.arg(0), kBacklightEcho.arg(7)}));
    }

    // Saver off: every tick resumes, but an unchanged level is written once.
    void saverOffWritesLevelOnce()
    {
        VClockTick tick(m_store.get());
        for (int i = 0; i < 5; ++i)
            tick.tick(onExternal(100));
        setItem("bllevel", 4);
        for (int i = 0; i < 5; ++i)
            tick.tick(onExternal(100));
        QCOMPARE(commandsSince(m_logStart), QStringList({kBacklightEcho.arg(10), kBacklightEcho.arg(4)}));
        QCOMPARE(readBacklight(), QStringLiteral("4"));
        tick.setBacklightLevel(4);
        QCOMPARE(commandsSince(m_logStart).size(), 2);
    }

    // A slow backlight write holds nobody: the levels asked meanwhile wait,
    // and the last of them replaces the others.
    void backlightLastLevelWins()
    {
        VClockTick tick(m_store.get());
        QStringList ran;
        {
            krtest::StandInGate echo(QStringLiteral("/bin/echo"));
            QVERIFY(echo.isLaid());
            tick.setBacklightLevel(1);
            QVERIFY(krtest::waitFor([&] { return echo.hasStarted(); }, 30000));
            tick.setBacklightLevel(2);
            tick.setBacklightLevel(3);
            QVERIFY(!VCommandQueue::backlight()->isIdle());
            QCOMPARE(krtest::commandsSince(m_logStart), QStringList({kBacklightEcho.arg(1)}));
            echo.open();
            drainBacklight();
        }
        QCOMPARE(commandsSince(m_logStart), QStringList({kBacklightEcho.arg(1), kBacklightEcho.arg(3)}));
        QCOMPARE(readBacklight(), QStringLiteral("3"));
    }

    // The program ends while an older level is being written and a newer
    // one waits: the older write is ended where it stands and the newer one,
    // the level the store keeps, is written before the quit goes on.
    void quitWritesTheLastLevelAsked()
    {
        VClockTick tick(m_store.get());
        krtest::StandInGate echo(QStringLiteral("/bin/echo"), QStringLiteral("1"));
        QVERIFY(echo.isLaid());
        tick.setBacklightLevel(1);
        QVERIFY(krtest::waitFor([&] { return echo.hasStarted(); }, 30000));
        tick.setBacklightLevel(2);
        tick.setBacklightLevel(3);
        QVERIFY(vbacklight::finishForQuit(krtest::scaledMs(30000)));
        QVERIFY(VCommandQueue::backlight()->isIdle());
        QCOMPARE(krtest::commandsSince(m_logStart), QStringList({kBacklightEcho.arg(1), kBacklightEcho.arg(3)}));
        QCOMPARE(readBacklight(), QStringLiteral("3"));
    }

    void wfServerIcon()
    {
        const QString pid = krtest::sysroot() + QStringLiteral("/var/run/wfserver.pid");
        QFile::remove(pid);
        VClockTick tick(m_store.get());
        QVERIFY(!tick.tick(onExternal(100)).wfServerRunning);
        QFile f(pid);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("42\n");
        f.close();
        QVERIFY(tick.tick(onExternal(100)).wfServerRunning);
        QFile::remove(pid);
    }

    // ----- The older model's profile ----------------------------------------

    void olderBatteryTable_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("graceRuns");
        const QString red = QLatin1String(VClockTick::kStyleRed);
        const QString yellow = QLatin1String(VClockTick::kStyleYellow);
        const QString white = QLatin1String(VClockTick::kStyleWhite);
        QTest::newRow("80") << 80 << 0xF240 << white << false;
        QTest::newRow("79") << 79 << 0xF241 << white << false;
        QTest::newRow("60") << 60 << 0xF241 << white << false;
        QTest::newRow("59") << 59 << 0xF242 << yellow << false;
        QTest::newRow("40") << 40 << 0xF242 << yellow << false;
        QTest::newRow("39") << 39 << 0xF243 << red << false;
        QTest::newRow("20") << 20 << 0xF243 << red << false;
        QTest::newRow("19") << 19 << 0xF244 << red << false;
        QTest::newRow("5") << 5 << 0xF244 << red << false;
        QTest::newRow("4") << 4 << 0xF244 << red << true;
    }
    // On battery, link alive, battery under 7.3 V: only below 5 % does the
    // grace run; no source prefix, the charging one only with "chge".
    void olderBatteryTable()
    {
        QFETCH(int, percent);
        QFETCH(int, glyph);
        QFETCH(QString, style);
        QFETCH(bool, graceRuns);
        VClockTick tick(m_store.get(), VClockTick::Hooks(), vclock_profile_t::kr530());
        settle(tick, lowBattery(50));
        const vclock_tick_result_t r = tick.tick(lowBattery(percent));
        QCOMPARE(r.chargeText, QString(QChar(glyph)));
        QCOMPARE(r.chargeStyle, style);
        QCOMPARE(tick.lowBatteryGrace, graceRuns ? VClockTick::kLowBatteryGrace - 1 : VClockTick::kLowBatteryGrace);

        setItem("chge", 1);
        vclock_report_t charging = lowBattery(percent);
        charging.charging = true;
        charging.extPower = true;
        QCOMPARE(tick.tick(charging).chargeText, QString(QChar(0xF0E7)) + QLatin1Char(' ') + QChar(glyph));
        setItem("chge", 0);
        QCOMPARE(tick.tick(charging).chargeText, QString(QChar(glyph)));
    }

    // Ten seconds of grace, then 29S down to 0S; the power-off comes with
    // 0S, once, after every transmission was ended.
    void lowBatteryCountdown()
    {
        int powerOffs = 0;
        QStringList order;
        VClockTick::Hooks hooks;
        hooks.releaseTransmit = [&] { order << "release"; };
        hooks.powerOff = [&] {
            ++powerOffs;
            order << "power off";
        };
        VClockTick tick(m_store.get(), hooks, vclock_profile_t::kr530());
        settle(tick, lowBattery(50));
        for (int i = 0; i < VClockTick::kLowBatteryGrace - 1; ++i)
            QVERIFY(tick.tick(lowBattery(4)).infoText.isEmpty());
        for (int left = 29; left >= 1; --left) {
            const vclock_tick_result_t r = tick.tick(lowBattery(4));
            QCOMPARE(r.infoText, QStringLiteral("LOW BATTERY, POWER DOWN IN %1S").arg(left));
            QCOMPARE(r.infoMs, 1000);
            QCOMPARE(powerOffs, 0);
        }
        QCOMPARE(tick.tick(lowBattery(4)).infoText, QStringLiteral("LOW BATTERY, POWER DOWN IN 0S"));
        QCOMPARE(powerOffs, 1);
        QCOMPARE(order, QStringList({"release", "power off"}));
        QVERIFY(MessageCapture::contains(QStringLiteral("Low battery power off")));
        QCOMPARE(tick.tick(lowBattery(4)).infoText, QStringLiteral("LOW BATTERY, POWER DOWN IN 0S"));
        QCOMPARE(powerOffs, 1);
        QCOMPARE(order.size(), 2);
    }

    // Each hold-off stops the countdown at once and resets it: the grace
    // runs again in full once it clears.
    void lowBatteryHoldOffs_data()
    {
        QTest::addColumn<vclock_report_t>("held");
        vclock_report_t ext = lowBattery(4);
        ext.extPower = true;
        vclock_report_t silent = lowBattery(4);
        silent.linkAlive = false;
        vclock_report_t volts = lowBattery(4);
        volts.volt2 = 7.3f;
        QTest::newRow("external power") << ext;
        QTest::newRow("link drop") << silent;
        QTest::newRow("battery at 7.3 V") << volts;
    }
    void lowBatteryHoldOffs()
    {
        QFETCH(vclock_report_t, held);
        int powerOffs = 0;
        VClockTick::Hooks hooks;
        hooks.powerOff = [&] { ++powerOffs; };
        VClockTick tick(m_store.get(), hooks, vclock_profile_t::kr530());
        settle(tick, lowBattery(50));
        for (int i = 0; i < VClockTick::kLowBatteryGrace + 5; ++i)
            tick.tick(lowBattery(4));
        QCOMPARE(tick.lowBatteryCount, 6);
        // Each of the holds is seen on its first tick (external power too:
        // the flag follows the reading before the debounce).
        QVERIFY(tick.tick(held).infoText.isEmpty());
        QCOMPARE(tick.lowBatteryCount, 0);
        QCOMPARE(tick.lowBatteryGrace, VClockTick::kLowBatteryGrace);
        for (int i = 0; i < 10; ++i)
            QVERIFY(tick.tick(held).infoText.isEmpty());
        // Cleared: the whole grace again.
        for (int i = 0; i < VClockTick::kLowBatteryGrace - 1; ++i)
            QVERIFY(tick.tick(lowBattery(4)).infoText.isEmpty());
        QCOMPARE(tick.tick(lowBattery(4)).infoText, QStringLiteral("LOW BATTERY, POWER DOWN IN 29S"));
        QCOMPARE(powerOffs, 0);
    }

    // During the start-up seconds, the last one included, the older tick
    // reads 13.8 V and 8.0 V: a weak battery's grace starts only after them.
    void lowBatteryNotDuringStartUp()
    {
        VClockTick tick(m_store.get(), VClockTick::Hooks(), vclock_profile_t::kr530());
        for (int i = 1; i <= 10; ++i) {
            const vclock_tick_result_t r = tick.tick(lowBattery(4));
            QVERIFY(r.infoText.isEmpty());
            QCOMPARE(r.voltageText, QStringLiteral("13.8V"));
        }
        QCOMPARE(tick.lowBatteryGrace, VClockTick::kLowBatteryGrace);
        QCOMPARE(tick.tick(lowBattery(4)).voltageText, QStringLiteral("7.0V"));
        for (int i = 1; i < VClockTick::kLowBatteryGrace - 1; ++i)
            QVERIFY(tick.tick(lowBattery(4)).infoText.isEmpty());
        QCOMPARE(tick.tick(lowBattery(4)).infoText, QStringLiteral("LOW BATTERY, POWER DOWN IN 29S"));
    }

    // 10 W on external power, 5 W on battery, each five to six seconds
    // after the change; "bllevel" at its maximum halves on battery; no
    // screen saver writes the backlight.
    void olderPowerSource()
    {
        const int maximum = m_store->paramItem(kWparam, QStringLiteral("bllevel")).max.toInt();
        QVERIFY(maximum >= 2);
        setItem("bllevel", maximum);
        setItem("scr_saver", 1);
        setItem("scr_dim_time", 1);
        VClockTick tick(m_store.get(), VClockTick::Hooks(), vclock_profile_t::kr530());
        settle(tick, onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 10.0f);

        for (int i = 0; i < 6; ++i) {
            tick.tick(lowBattery(90));
            QCOMPARE(m_store->txPowerMax.load(), 10.0f);
        }
        tick.tick(lowBattery(90));
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        QCOMPARE(item("bllevel").toInt(), maximum / 2);

        for (int i = 0; i < 6; ++i)
            tick.tick(onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 5.0f);
        tick.tick(onExternal(90));
        QCOMPARE(m_store->txPowerMax.load(), 10.0f);

        for (int i = 0; i < 120; ++i)
            tick.tick(onExternal(90));
        QCOMPARE(commandsSince(m_logStart), QStringList());
    }

    // The default power-off: the store written back, then "poweroff".
    void lowBatteryDefaultPowerOff()
    {
        VClockTick tick(m_store.get(), VClockTick::Hooks(), vclock_profile_t::kr530());
        settle(tick, lowBattery(50));
        setItem("txpwr", 2.5f);
        m_logStart = logSize();
        for (int i = 0; i < VClockTick::kLowBatteryGrace + VClockTick::kLowBatteryCountdown - 1; ++i)
            tick.tick(lowBattery(4));
        QCOMPARE(m_store->getDbItem(kWparam, QStringLiteral("txpwr")).value.toFloat(), 2.5f);
        QCOMPARE(commandsSince(m_logStart), QStringList({"line run poweroff"}));
    }
};

KR_TEST_MAIN_CORE(TestVClockTick)
#include "tst_vclocktick.moc"
