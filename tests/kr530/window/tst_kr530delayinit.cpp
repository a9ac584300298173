#include "krtest.h"
#include "messagecapture.h"
#include "standingate.h"
#include "mainwidget.h"
#include "vaudio.h"
#include "vcommandqueue.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vradio.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

using kr530::MainWidget;
using krtest::MessageCapture;
using krtest::commandsSince;

namespace {

QByteArray profileText()
{
    QFile f(krtest::sysroot() + QStringLiteral("/etc/profile"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kRfSwitch = QStringLiteral("async-line run /usr/share/support/rfswitch on");

} // namespace

// The older window's delayed start (radio module, Bluetooth lines, audio
// capture, remote server), the CI-V server's clock requests and the end
// after a fatal capture error.
class TestKr530DelayInit : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWidget> m_w;
    int m_logStart = 0;

    void setItem(const char* name, int v) { m_w->paramAdmin()->setParamItem("wparam", QLatin1String(name), v); }

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        MessageCapture::install();
    }

    void init()
    {
        QFile::remove(VPaths::appDir() + QStringLiteral("/vparam.db"));
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/run/wfserver.pid"));
        m_w = std::make_unique<MainWidget>();
        m_logStart = krtest::commandLog().size();
        MessageCapture::clear();
    }

    void cleanup()
    {
        m_w.reset();
        // The capture's thread went with the window, before the device record.
        QCOMPARE(VAudio::instanceCount, 0);
        QVERIFY(!kr530::vradio_current());
    }

    // Radios off: no box, the module switched off in the background (a
    // program ended before its switch-off may have left it on), yet the
    // capture exists. The real 5 s timer.
    void radiosOffNoBox()
    {
        setItem("wifien", 0);
        setItem("bten", 0);
        setItem("wfserver_enable", 0);
        QVERIFY(krtest::waitFor([] { return MessageCapture::contains(QStringLiteral("Delay init finished")); }, 20000));
        QVERIFY(m_w->audioCapture);
        QVERIFY(m_w->bluetoothManager);
        QVERIFY(m_w->bluetoothConnected);
        QVERIFY(!m_w->delayInitTimer);
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        const QStringList log = commandsSince(m_logStart);
        QCOMPARE(log.filter(QStringLiteral("rfswitch")),
                 QStringList({QStringLiteral("async-line run /usr/share/support/rfswitch off")}));
        QVERIFY2(log.filter(QStringLiteral("bluetoothctl")).isEmpty(), qPrintable(log.join('\n')));
        QVERIFY2(log.filter(QStringLiteral("pactl")).isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(MessageCapture::contains(QStringLiteral("PWR ON INIT: finished")));
        QVERIFY(!QFile::exists(krtest::sysroot() + QStringLiteral("/var/run/wfserver.pid")));
    }

    // Both on: "rfswitch on" twice, then Bluetooth's start; the remote
    // server starts when enabled.
    void bothOn()
    {
        setItem("wifien", 1);
        setItem("bten", 1);
        setItem("wfserver_enable", 1);
        m_w->slot_delayInitProcess();
        // The display tick's backlight line may fall in between.
        const auto commands = [this] {
            QStringList lines;
            for (const QString& line : commandsSince(m_logStart))
                if (!line.contains(QLatin1String("/backlight/")))
                    lines << line;
            return lines;
        };
        // The remote server starts off the window's thread, after the box.
        QVERIFY2(krtest::waitFor([] { return MessageCapture::contains(QStringLiteral("Delay init finished")); }, 60000),
                 "the end of the delayed initialisation");
        // The bluetoothctl lines follow the box on the module's queue; the
        // remote server's start may fall among them.
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        const QStringList log = commands();
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("rfswitch|usrbluetooth|bluetoothctl"))).mid(0, 6),
                 QStringList({kRfSwitch, kRfSwitch, "async-line run /usr/share/support/usrbluetooth start",
                              "async-line run bluetoothctl power on", "async-line run bluetoothctl discoverable on",
                              "async-line run bluetoothctl pairable on"}));
        QVERIFY2(log.contains(QStringLiteral("async-line run /usr/share/support/wfserverd start")), qPrintable(log.join('\n')));
        QVERIFY(QFile::exists(krtest::sysroot() + QStringLiteral("/var/run/wfserver.pid")));
        QVERIFY(m_w->audioCapture);
        QStringList init;
        for (const QString& m : MessageCapture::messages())
            if (m.startsWith(QLatin1String("PWR ON INIT")) || m == QLatin1String("Delay init finished"))
                init << m;
        QCOMPARE(init, QStringList({"PWR ON INIT: rfswitch on", "PWR ON INIT: rfswitch on",
                                    "PWR ON INIT: usrbluetooth start", "PWR ON INIT: finished",
                                    "Delay init finished"}));
        // Once only.
        m_w->slot_delayInitProcess();
        QCOMPARE(commands().size(), log.size());
    }

    // BlueZ frozen at power-on: its "bluetoothctl" lines (each up to its
    // time-out) do not hold the modal box. The box closes after its own
    // lines while the first of them is still held; they run behind it on
    // the module's queue, in order, once BlueZ answers.
    void bluetoothLinesDoNotHoldTheBox()
    {
        setItem("wifien", 0);
        setItem("bten", 1);
        setItem("wfserver_enable", 0);
        krtest::StandInGate bluez(QStringLiteral("/bin/bluetoothctl"));
        QVERIFY(bluez.isLaid());
        // A box that waits for the held line is let go here, late.
        bool letGoLate = false;
        QTimer late;
        late.setSingleShot(true);
        connect(&late, &QTimer::timeout, [&] {
            letGoLate = true;
            bluez.open();
        });
        late.start(krtest::scaledMs(30000));
        m_w->slot_delayInitProcess();
        QVERIFY2(!letGoLate, "the power-on box waited for the bluetoothctl lines");
        QVERIFY(MessageCapture::contains(QStringLiteral("PWR ON INIT: finished")));
        QVERIFY2(krtest::waitFor([&] { return bluez.hasStarted(); }, 60000), "the bluetoothctl lines never ran");
        bluez.open();
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        // The Bluetooth manager's own lines may follow.
        QCOMPARE(commandsSince(m_logStart).filter(QStringLiteral("bluetoothctl")).mid(0, 3),
                 QStringList({"async-line run bluetoothctl power on", "async-line run bluetoothctl discoverable on",
                              "async-line run bluetoothctl pairable on"}));
    }

    void utcOffset_data()
    {
        QTest::addColumn<int>("hhmm");
        QTest::addColumn<QByteArray>("zone");   // empty: refused
        QTest::newRow("+0800") << 800 << QByteArray("Etc/GMT-8");
        QTest::newRow("-0500") << -500 << QByteArray("Etc/GMT+5");
        QTest::newRow("-1300") << -1300 << QByteArray();
        QTest::newRow("+0530") << 530 << QByteArray();
    }
    void utcOffset()
    {
        QFETCH(int, hhmm);
        QFETCH(QByteArray, zone);
        const QByteArray before = profileText();
        m_w->slot_civSetUtcOffset(hhmm);
        if (zone.isEmpty()) {
            QCOMPARE(profileText(), before);
        } else {
            // The change waits its turn on the clock's queue.
            QVERIFY2(krtest::waitFor([&] { return profileText().contains("export TZ=" + zone + "\n"); }, 60000),
                     profileText().constData());
            QCOMPARE(qgetenv("TZ"), zone);
        }
    }

    void dateAndTime()
    {
        m_w->slot_civSetDate(2026, 3, 9);
        m_w->slot_civSetTimeMinSec(7, 5);
        // Off the window's thread, one after another.
        QVERIFY2(krtest::waitFor([&] { return commandsSince(m_logStart).filter(QStringLiteral("hwclock")).size() >= 4; },
                                 60000),
                 "both changes' clock writes");
        const QStringList log = commandsSince(m_logStart);
        QCOMPARE(log.filter(QStringLiteral(" run date ")),
                 QStringList({"async-args run date -s 2026-03-09", "async-args run date -s 07:05"}));
        QCOMPARE(log.filter(QStringLiteral("hwclock")).size(), 4);
    }

    // A fatal capture error writes the store back and ends the loop with a
    // non-zero status.
    void fatalCaptureError()
    {
        setItem("wifien", 0);
        setItem("bten", 0);
        m_w->slot_delayInitProcess();
        QVERIFY(m_w->audioCapture);
        setItem("rxvol", 9);
        QTimer::singleShot(0, m_w.get(), [this] { emit m_w->audioCapture->sig_pcmFatalError(-32); });
        QVERIFY(QApplication::exec() != 0);
        QCOMPARE(m_w->paramAdmin()->getDbItem("wparam", "rxvol").value.toInt(), 9);
        QVERIFY(MessageCapture::contains(QStringLiteral("App fatal error, going to reset. -32")));
    }
};

KR_TEST_MAIN_GUI(TestKr530DelayInit)
#include "tst_kr530delayinit.moc"
