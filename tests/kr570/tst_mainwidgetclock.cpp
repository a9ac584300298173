#include "mainwidgettest.h"
#include "vcommandqueue.h"

#include "mainwidgetform.h"
#include "screenshot.h"
#include "vbasebandstate.h"
#include "vnetworkstatus.h"
#include "vwbreceiver.h"
#include "vwbreceivercomm.h"
#include "vwifistrength.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>

using namespace mwtest;

namespace {

// As logged: the redirection is an argument of the line form.
const QString kBacklight = QStringLiteral("echo %1 \\>/sys/class/backlight/backlight/brightness");

// Command-log entries from index `from` on, as "form status word...".
QStringList commandsSince(int from)
{
    QStringList out;
    const QStringList lines = krtest::commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' '));
    return out;
}

// The program words of those entries ("poweroff", "echo 5 >...").
QStringList programsSince(int from)
{
    // The backlight's lines asked so far, run.
    VCommandQueue::backlight()->waitForIdle(krtest::scaledMs(30000));
    QStringList out;
    for (const QString& c : commandsSince(from))
        out << c.section(QLatin1Char(' '), 2);
    return out;
}

// What the clock tick reads of the last report.
void setReport(MainWidget& w, const vclock_report_t& r)
{
    VBasebandState& b = *w.baseband;
    b.rptExtPower = r.extPower;
    b.rptCharging = r.charging;
    b.rptNoBattery = r.noBattery;
    b.rptPowerFail = r.powerFail;
    b.rptBattery = r.battery;
    b.rptVolt1 = r.volt1;
    b.rptVolt2 = r.volt2;
    b.rptCountdown = r.countdown;
}

void setBasebandLost(MainWidget& w, bool lost)
{
    w.baseband->basebandLost = lost;
}

// A value of the database as written back, read on a connection of its own.
QString storedValue(const QString& table, const QString& name)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_clock_read"));
        db.setDatabaseName(krtest::sysroot() + QStringLiteral("/app/vparam.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT pv FROM %1 WHERE pname = ?").arg(table));
            q.addBindValue(name);
            if (q.exec() && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_clock_read"));
    return value;
}

void setWparam(MainWidget& w, const char* name, const QVariant& value)
{
    w.paramAdmin->setParamItem(QStringLiteral("wparam"), QString::fromLatin1(name), value);
}

} // namespace

// The window's clock tick, status icons, receiver switch, delayed
// initialisation, CAT clock requests, fatal-error reset and screenshot, wired
// to their cores: what reaches the widgets, the command log and the files.
class TestMainWidgetClock : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;
    QDateTime m_now;

    // A window whose start-up timer waits (the delayed initialisation cases
    // start it themselves) and whose clock reads m_now.
    void openWindow()
    {
        w.reset();   // one store at a time
        w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        w->clockTimer->stop();
        // Its codec's mixer lines have run before a case reads the log.
        VCommandQueue::codec()->waitForIdle(krtest::scaledMs(60000));
        VClockTick::Hooks hooks;
        hooks.now = [this] { return m_now; };
        w->clockTick = std::make_unique<VClockTick>(w->paramAdmin, hooks);
    }

    // Ticks past the start-up delay of the power icons.
    void passStartupDelay()
    {
        for (int i = 0; i < 10; ++i)
            w->slot_rtcUpdate();
    }

private slots:
    void init()
    {
        m_now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42), QTimeZone::utc());
        openWindow();
    }
    void cleanup() { w.reset(); }

    void timeAndStartupDelay()
    {
        setReport(*w, vclock_report_t{false, false, false, false, 50, 11.2f, 7.0f, 0});
        w->slot_rtcUpdate();
        const QString time = w->ui->labelTime->text();
        QVERIFY(time.contains(m_now.toLocalTime().toString("hh:mm:ss  ")));
        QVERIFY(time.endsWith("<br>UTC 14:07"));
        // While the delay runs the icons are hidden and the supply taken as 13.8 V.
        QVERIFY(w->ui->pushButton_Battery->isHidden());
        QVERIFY(w->ui->pushButton_Charge->isHidden());
        QCOMPARE(w->ui->pushButton_Battery->text(), QStringLiteral("13.8V"));
        for (int i = 0; i < 9; ++i)
            w->slot_rtcUpdate();
        QVERIFY(!w->ui->pushButton_Battery->isHidden());
        QVERIFY(!w->ui->pushButton_Charge->isHidden());
        QCOMPARE(w->ui->pushButton_Battery->text(), QStringLiteral("11.2V"));
    }

    void batteryIcon_data()
    {
        QTest::addColumn<bool>("ext");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<bool>("noBattery");
        QTest::addColumn<int>("chge");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        const QString sp = QStringLiteral(" ");
        QTest::newRow("battery 10%") << false << false << false << 1 << 10 << QString(QChar(0xF244)) << "red";
        QTest::newRow("battery 35%") << false << false << false << 1 << 35 << QString(QChar(0xF243)) << "yellow";
        QTest::newRow("battery 59%") << false << false << false << 1 << 59 << QString(QChar(0xF242)) << "yellow";
        QTest::newRow("battery 60%") << false << false << false << 1 << 60 << QString(QChar(0xF241)) << "white";
        QTest::newRow("battery 80%") << false << false << false << 1 << 80 << QString(QChar(0xF240)) << "white";
        QTest::newRow("external, not charging") << true << false << false << 1 << 35
                                                << QChar(0xF1E6) + sp + QChar(0xF243) << "white";
        QTest::newRow("charging") << true << true << false << 1 << 35 << QChar(0xF0E7) + sp + QChar(0xF243)
                                  << "white";
        QTest::newRow("charging, charger off") << true << true << false << 0 << 35
                                               << QChar(0xF1E6) + sp + QChar(0xF243) << "white";
        QTest::newRow("no battery") << true << false << true << 1 << 0 << QChar(0xF05E) + sp + QChar(0xF244)
                                    << "red";
    }
    void batteryIcon()
    {
        QFETCH(bool, ext);
        QFETCH(bool, charging);
        QFETCH(bool, noBattery);
        QFETCH(int, chge);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        setWparam(*w, "chge", chge);
        setReport(*w, vclock_report_t{ext, charging, noBattery, false, percent, 12.0f, 12.6f, 0});
        passStartupDelay();
        QCOMPARE(w->ui->pushButton_Charge->text(), text);
        QCOMPARE(w->ui->pushButton_Charge->styleSheet(),
                 QStringLiteral("QPushButton{border:0px;color:%1;background:rgba(0,0,0,0);}").arg(colour));
        QCOMPARE(w->ui->pushButton_Battery->text(), QStringLiteral("12.6V"));
    }

    // The ceiling follows the power source about six seconds after the
    // change; on battery the backlight is capped at half its start level.
    void powerCeilingAndBacklightCap()
    {
        setWparam(*w, "scr_saver", 0);
        setWparam(*w, "bllevel", 10);
        w->paramAdmin->syncDatabase();
        openWindow();   // start level 10
        setReport(*w, vclock_report_t{true, false, false, false, 90, 13.8f, 12.6f, 0});
        passStartupDelay();
        for (int i = 0; i < 7; ++i)
            w->slot_rtcUpdate();
        QCOMPARE(w->paramAdmin->txPowerMax.load(), 8.0f);

        setWparam(*w, "txpwr", 7.5);
        const int from = krtest::commandLog().size();
        setReport(*w, vclock_report_t{false, false, false, false, 90, 0.0f, 12.6f, 0});
        for (int i = 0; i < 6; ++i) {
            w->slot_rtcUpdate();
            QCOMPARE(w->paramAdmin->txPowerMax.load(), 8.0f);
        }
        w->slot_rtcUpdate();
        QCOMPARE(w->paramAdmin->txPowerMax.load(), 5.0f);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 5.0f);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "bllevel").value.toInt(), 5);
        // The screen saver is off: the next tick lights the screen at the new level.
        w->slot_rtcUpdate();
        QVERIFY(programsSince(from).contains(kBacklight.arg(5)));
        setWparam(*w, "bllevel", 5);
    }

    void screenDimsThenGoesDark()
    {
        setWparam(*w, "scr_saver", 1);
        setWparam(*w, "scr_dim_time", 1);
        setWparam(*w, "scr_off_time", 1);
        setWparam(*w, "bllevel", 5);
        // External power: the battery's backlight cap stays out of the way.
        setReport(*w, vclock_report_t{true, false, false, false, 90, 13.8f, 12.6f, 0});
        const int from = krtest::commandLog().size();
        // One tick sets the count, sixty run it down.
        for (int i = 0; i < 60; ++i)
            w->slot_rtcUpdate();
        QCOMPARE(programsSince(from).filter("brightness"), QStringList());
        w->slot_rtcUpdate();
        QCOMPARE(programsSince(from).filter("brightness"), QStringList({kBacklight.arg(1)}));
        for (int i = 0; i < 61; ++i)
            w->slot_rtcUpdate();
        QCOMPARE(programsSince(from).filter("brightness"), QStringList({kBacklight.arg(1), kBacklight.arg(0)}));
        // Dark until resumed; a second resume writes nothing new.
        for (int i = 0; i < 5; ++i)
            w->slot_rtcUpdate();
        w->slot_screenResume();
        w->slot_screenResume();
        QCOMPARE(programsSince(from).filter("brightness"),
                 QStringList({kBacklight.arg(1), kBacklight.arg(0), kBacklight.arg(5)}));
        QCOMPARE(w->clockTick->screenState, quint8(0));
        w->setBacklightLevel(3);
        w->setBacklightLevel(3);
        QCOMPARE(programsSince(from).filter("brightness").size(), 4);
        QCOMPARE(mwtest::readSysrootFile("/sys/class/backlight/backlight/brightness").trimmed(), QByteArray("3"));
        setWparam(*w, "scr_saver", 0);
    }

    // The board counts down to the cut: the message every second, then the
    // settings are written back and only then "poweroff" runs.
    void powerFailWritesBackThenPowersOff()
    {
        passStartupDelay();
        setWparam(*w, "rxvol", 17);   // changed since the last write-back
        QVERIFY(storedValue("wparam", "rxvol") != "17");
        QStringList logAtWriteBack;
        VClockTick::Hooks hooks;
        hooks.now = [this] { return m_now; };
        VParamAdmin* store = w->paramAdmin;
        hooks.writeBack = [&logAtWriteBack, store] {
            logAtWriteBack = krtest::commandLog();
            return store->syncDatabase();
        };
        w->clockTick = std::make_unique<VClockTick>(store, hooks);
        w->clockTick->powerIconDelay = 0;

        const int from = krtest::commandLog().size();
        for (int count = 3; count >= 1; --count) {
            setReport(*w, vclock_report_t{false, false, false, true, 50, 11.0f, 7.0f, count});
            w->slot_rtcUpdate();
            QCOMPARE(w->infoLabel->text(), QStringLiteral("POWER FAIL, POWER DOWN IN %1S").arg(count));
            QVERIFY(!w->infoLabel->isHidden());
        }
        QVERIFY(!programsSince(from).contains("poweroff"));
        QVERIFY(logAtWriteBack.isEmpty());

        setReport(*w, vclock_report_t{false, false, false, true, 50, 11.0f, 7.0f, 0});
        w->slot_rtcUpdate();
        QCOMPARE(w->infoLabel->text(), QStringLiteral("POWER FAIL, POWER DOWN IN 0S"));
        QVERIFY(!logAtWriteBack.isEmpty());
        QVERIFY(!programsSince(from).mid(0, logAtWriteBack.size() - from).contains("poweroff"));
        QCOMPARE(programsSince(from).filter("poweroff"), QStringList({"poweroff"}));
        QCOMPARE(storedValue("wparam", "rxvol"), QStringLiteral("17"));
        QCOMPARE(mwtest::readSysrootFile("/var/log/poweroff.log").isEmpty(), false);
    }

    void remoteServerIcon()
    {
        QFile::remove(krtest::sysroot() + "/var/run/wfserver.pid");
        w->slot_rtcUpdate();
        QVERIFY(w->ui->pushButton_WfServer->isHidden());
        QVERIFY(writeSysrootFile("/var/run/wfserver.pid", "1234\n"));
        w->slot_rtcUpdate();
        QVERIFY(!w->ui->pushButton_WfServer->isHidden());
        QFile::remove(krtest::sysroot() + "/var/run/wfserver.pid");
        w->slot_rtcUpdate();
        QVERIFY(w->ui->pushButton_WfServer->isHidden());
    }

    void cwDecoderLine()
    {
        setWparam(*w, "cwdecoder", 1);
        w->slot_rtcUpdate();
        QVERIFY(!w->decodeLine->isHidden());
        // No board answers here: the reads give 0 and an empty text.
        QCOMPARE(w->decodeLine->text(), QStringLiteral("CW DECODE (0.0 WPM)\n"));
        // A lost board is not read: the line keeps its text.
        w->decodeLine->setText("CW DECODE (18.0 WPM)\nCQ");
        setBasebandLost(*w, true);
        w->slot_rtcUpdate();
        QCOMPARE(w->decodeLine->text(), QStringLiteral("CW DECODE (18.0 WPM)\nCQ"));
        setBasebandLost(*w, false);
        setWparam(*w, "cwdecoder", 0);
        w->slot_rtcUpdate();
        QVERIFY(w->decodeLine->isHidden());
        QVERIFY(w->decodeLine->text().isEmpty());
    }

    // "iw dev wlan0 link" every tenth tick; the stand-in answers with
    // -55 dBm while a network is named, "Not connected." otherwise.
    void wifiAndBluetoothIcons()
    {
        QVERIFY(writeSysrootFile("/var/lib/sim/wifi.ssid", "radio-net\n"));
        const int from = krtest::commandLog().size();
        for (int i = 0; i < 10; ++i)
            w->slot_rtcUpdate();
        QVERIFY(krtest::waitFor([&] { return !w->ui->pushButton_WiFi->isHidden(); }, 20000));
        // -55 dBm is the strongest level, drawn in the glyph's place.
        const QSize side = w->ui->pushButton_WiFi->iconSize();
        QVERIFY(w->ui->pushButton_WiFi->text().isEmpty());
        QCOMPARE(w->ui->pushButton_WiFi->icon().pixmap(side).toImage(),
                 VWifiStrength::pixmap(3, side.width(), QColor(Qt::white)).toImage());
        QCOMPARE(commandsSince(from).filter(" iw ").size(), 1);
        QVERIFY(commandsSince(from).filter(" iw ").first().endsWith("iw dev wlan0 link"));

        QFile::remove(krtest::sysroot() + "/var/lib/sim/wifi.ssid");
        QVERIFY(krtest::waitFor([&] { return !w->networkStatus->isWifiBusy(); }, 20000));
        for (int i = 0; i < 10; ++i)
            w->slot_rtcUpdate();
        QVERIFY(krtest::waitFor([&] { return w->ui->pushButton_WiFi->isHidden(); }, 20000));
        // No Bluetooth manager: the icon stays hidden.
        QVERIFY(w->ui->pushButton_Bluetooth->isHidden());
        QCOMPARE(w->ui->pushButton_Bluetooth->text(), QString(QChar(0xF293)));
    }

    // The module's link reports it on and off line through the window's
    // connection to it.
    void receiverSwitching()
    {
        VParamAdmin* store = w->paramAdmin;
        store->setParamItem("vfoa", "freq", 7074000);
        auto spy = postSpy(w.get());
        emit w->wbReceiver->comm->receiverStateChanged(VWBReceiverComm::ReceiverOnLine);
        QVERIFY(!w->ui->pushButton_WBR->isHidden());
        QCOMPARE(store->freqMax.load(), qint64(1005000000));
        QCOMPARE(store->widebandReceiverState.load(), 1);
        QCOMPARE(w->receiverSwitch->lastState(), 1);
        QStringList keys = postKeys(*spy);
        QVERIFY(!keys.isEmpty());
        QCOMPARE(keys.first(), QStringLiteral("wbrm"));
        QCOMPARE(spy->first().at(1).toInt(), 1);
        const QStringList vfoKeys = {"vi", "vfoa:freq", "vfoa:mode", "vfoa:agc", "vfoa:pre", "vfoa:att",
                                     "vfob:freq", "vfob:mode", "vfob:agc", "vfob:pre", "vfob:att"};
        QCOMPARE(keys.mid(keys.size() - vfoKeys.size()), vfoKeys);
        // A first plug-in keeps the VFO.
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 7074000);
        QCOMPARE(posts(*spy).at(keys.size() - vfoKeys.size() + 1).second.toInt(), 7074000);

        spy->clear();
        store->setParamItem("vfoa", "freq", 433000000);
        emit w->wbReceiver->comm->receiverStateChanged(VWBReceiverComm::ReceiverOffLine);
        QVERIFY(w->ui->pushButton_WBR->isHidden());
        QCOMPARE(store->freqMax.load(), qint64(136000000));
        keys = postKeys(*spy);
        QCOMPARE(keys.first(), QStringLiteral("wbrm"));
        QCOMPARE(spy->first().at(1).toInt(), 0);
        QCOMPARE(keys.mid(keys.size() - vfoKeys.size()), vfoKeys);
        // The radio's own set comes back.
        QCOMPARE(store->paramItem("vfoa", "freq").value.toInt(), 7074000);
    }

    // The start-up timer's end runs the delayed initialisation once; its
    // commands in order for the module's settings.
    void delayedInitialisation_data()
    {
        QTest::addColumn<int>("internal");
        QTest::addColumn<int>("wifi");
        QTest::addColumn<int>("bt");
        QTest::addColumn<int>("wfserver");
        QTest::addColumn<QStringList>("expected");
        const QString rf = QStringLiteral("/usr/share/support/rfswitch on");
        const QString wf = QStringLiteral("/usr/share/support/wfserverd start");
        const QString list = QStringLiteral("pactl list modules short");
        const QString sink = QStringLiteral("pactl load-module module-alsa-sink device=mixplayback");
        const QString source = QStringLiteral("pactl load-module module-alsa-source device=mixcapture");
        QTest::newRow("Wi-Fi and Bluetooth on") << 1 << 1 << 1 << 1
                                                << QStringList({rf, rf, wf, list, sink, source});
        QTest::newRow("Wi-Fi on") << 1 << 1 << 0 << 0 << QStringList({rf, list, sink, source});
        // Wi-Fi off: a network the module was left joined to is left.
        QTest::newRow("Bluetooth on") << 1 << 0 << 1 << 0
                                      << QStringList({rf, QStringLiteral("nmcli dev disconnect wlan0"), list, sink,
                                                      source});
        // A module a program left on is switched off, in the background.
        QTest::newRow("both off") << 1 << 0 << 0 << 0
                                  << QStringList({QStringLiteral("/usr/share/support/rfswitch off"), list, sink, source});
        QTest::newRow("outside module") << 0 << 1 << 1 << 0 << QStringList({list, sink, source});
    }
    void delayedInitialisation()
    {
        QFETCH(int, internal);
        QFETCH(int, wifi);
        QFETCH(int, bt);
        QFETCH(int, wfserver);
        QFETCH(QStringList, expected);
        setWparam(*w, "inter_wifi_bt", internal);
        setWparam(*w, "wifien", wifi);
        setWparam(*w, "bten", bt);
        setWparam(*w, "wfserver_enable", wfserver);
        QFile::remove(krtest::sysroot() + "/var/lib/sim/pactl.modules");
        QFile::remove(krtest::sysroot() + "/var/run/wfserver.pid");

        const int from = krtest::commandLog().size();
        // The display tick lights the screen when it sees "bllevel": not
        // part of this sequence.
        auto initCommands = [from] {
            QStringList out;
            for (const QString& p : programsSince(from)) {
                if (!p.contains("brightness"))
                    out << QString(p).remove('\'');
            }
            return out;
        };
        w->delayInitTimer->start(0);
        QVERIFY(krtest::waitFor([&] { return w->delayInitDone && !w->delayInitBox; }, 60000));
        QVERIFY(!w->delayInitTimer);
        // The services run off the window's thread, after the box.
        QVERIFY2(krtest::waitFor([&] { return initCommands().size() >= expected.size(); }, 60000),
                 "the service commands");
        // The module's lines and the services' run on queues of their own:
        // each in its order, the two side by side.
        auto split = [](const QStringList& lines, bool service) {
            QStringList out;
            for (const QString& l : lines) {
                if ((l.startsWith(QLatin1String("pactl ")) || l.contains(QLatin1String("wfserverd"))) == service)
                    out << l;
            }
            return out;
        };
        QCOMPARE(split(initCommands(), false), split(expected, false));
        QCOMPARE(split(initCommands(), true), split(expected, true));
        QCOMPARE(initCommands().size(), expected.size());
        QCOMPARE(w->btStatusDelay, bt != 0 ? 10 : 0);
        QCOMPARE(QFile::exists(krtest::sysroot() + "/var/run/wfserver.pid"), wfserver != 0);
        // The power-on box is gone.
        QVERIFY(krtest::waitFor([&] { return w->findChildren<QDialog*>().isEmpty(); }));
        w->slot_delayInitProcess();   // once per run
        QCOMPARE(initCommands(), expected);
        setWparam(*w, "wfserver_enable", 0);
    }

    void noDelayedInitialisationOnADyingWindow()
    {
        setWparam(*w, "inter_wifi_bt", 1);
        setWparam(*w, "wifien", 1);
        const int from = krtest::commandLog().size();
        w->delayInitTimer->start(60000);
        w.reset();
        QTest::qWait(200);
        QCOMPARE(programsSince(from), QStringList());

        // Taken down from inside the power-on box's event loop.
        openWindow();
        setWparam(*w, "inter_wifi_bt", 1);
        setWparam(*w, "wifien", 1);
        QPointer<MainWidget> window = w.get();
        bool boxSeen = false;
        QTimer killer;
        killer.setInterval(20);
        connect(&killer, &QTimer::timeout, [&] {
            if (w && w->delayInitBox) {
                boxSeen = true;
                killer.stop();
                w.reset();
            }
        });
        killer.start();
        w->delayInitTimer->start(0);
        QVERIFY(krtest::waitFor([&] { return window.isNull(); }, 20000));
        QVERIFY(boxSeen);
        QTest::qWait(500);
        QVERIFY(programsSince(from).filter("pactl").isEmpty());
        openWindow();
        setWparam(*w, "wifien", 0);
    }

    void catClockRequests()
    {
        QVERIFY(writeSysrootFile("/etc/profile", "# profile\nexport TZ=Etc/GMT+0\nexport PATH=/bin\n"));
        const int from = krtest::commandLog().size();
        // Queued from another thread, as the CAT server sends them.
        QThread cat;
        cat.start();
        QObject sender;
        sender.moveToThread(&cat);
        QMetaObject::invokeMethod(&sender, [this] {
            QMetaObject::invokeMethod(w.get(), "slot_civSetUtcOffset", Qt::QueuedConnection, Q_ARG(int32_t, 800));
            QMetaObject::invokeMethod(w.get(), "slot_civSetTimeMinSec", Qt::QueuedConnection, Q_ARG(int32_t, 7),
                                      Q_ARG(int32_t, 5));
            QMetaObject::invokeMethod(w.get(), "slot_civSetDate", Qt::QueuedConnection, Q_ARG(int32_t, 2024),
                                      Q_ARG(int32_t, 3), Q_ARG(int32_t, 5));
        }, Qt::BlockingQueuedConnection);
        cat.quit();
        cat.wait();
        // The clock commands run off the window's thread: the display tick's
        // backlight line may fall in between.
        const auto clockPrograms = [from] {
            QStringList out;
            for (const QString& p : programsSince(from))
                if (!p.contains("brightness"))
                    out << QString(p).remove('\'');
            return out;
        };
        QVERIFY(krtest::waitFor([&] { return clockPrograms().size() >= 8; }, 60000));
        QCOMPARE(readSysrootFile("/etc/profile"),
                 QByteArray("# profile\nexport TZ=Etc/GMT-8\nexport PATH=/bin\n"));
        const QStringList programs = clockPrograms();
        QCOMPARE(programs, QStringList({"sync", "source /etc/profile", "date -s 07:05", "hwclock -w -f /dev/rtc0",
                                        "hwclock -w -f /dev/rtc1", "date -s 2024-03-05", "hwclock -w -f /dev/rtc0",
                                        "hwclock -w -f /dev/rtc1"}));

        // Half an hour cannot be written as an Etc/GMT zone: refused.
        w->slot_civSetUtcOffset(530);
        w->slot_civSetUtcOffset(-1300);
        QCOMPARE(readSysrootFile("/etc/profile"),
                 QByteArray("# profile\nexport TZ=Etc/GMT-8\nexport PATH=/bin\n"));
        // The zone is written when the clock's queue reaches it.
        w->slot_civSetUtcOffset(-500);
        QVERIFY(krtest::waitFor([] {
            return readSysrootFile("/etc/profile") == "# profile\nexport TZ=Etc/GMT+5\nexport PATH=/bin\n";
        }, 60000));
    }

    // The reset writes the settings back and ends the event loop with a
    // non-zero status; the window then goes down the normal way.
    void fatalErrorEndsWithFailure()
    {
        setWparam(*w, "rxvol", 23);
        QVERIFY(storedValue("wparam", "rxvol") != "23");
        QTimer::singleShot(0, w.get(), [&] { w->slot_appFatalErrorReset(-32); });
        QCOMPARE(QApplication::exec(), MainWidget::kFatalErrorExitStatus);
        QVERIFY(MainWidget::kFatalErrorExitStatus != 0);
        QCOMPARE(storedValue("wparam", "rxvol"), QStringLiteral("23"));
        w.reset();
    }

    void screenshotOfTheWindow()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
        const QString path = krtest::sysroot() + "/app/sc_2024-03-05-14-07-09-042.png";
        QCOMPARE(Screenshot::filePathFor(at), path);
        QFile::remove(path);
        {
            // As the key dispatcher makes it: on the stack, the window as parent.
            Screenshot shot(w.get());
            shot.setClock([at] { return at; });
            shot.shootScreen();
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(QImage(path).size(), QSize(800, 480));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetClock)
#include "tst_mainwidgetclock.moc"
