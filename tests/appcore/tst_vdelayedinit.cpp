#include "krtest.h"
#include "modulestate.h"
#include "standingate.h"
#include "vcommandqueue.h"
#include "vdelayedinit.h"
#include "vparamadmin.h"
#include "vstartupservices.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

const QString kWparam = QStringLiteral("wparam");
// The expected commands are written in the form commandsSince() gives: how the command was
// started, what became of it ("run" here, "refused" in pactlMissing()), then the command itself.
const QString kRfSwitch = QStringLiteral("async-line run /usr/share/support/rfswitch on");
const QString kRfSwitchOff = QStringLiteral("async-line run /usr/share/support/rfswitch off");
const QString kDisconnect = QStringLiteral("async-line run nmcli dev disconnect wlan0");
const QString kWfServer = QStringLiteral("async-line run /usr/share/support/wfserverd start");
const QString kPactlList = QStringLiteral("async-args run pactl list modules short");
const QString kLoadSink = QStringLiteral("async-line run pactl load-module module-alsa-sink device=mixplayback");
const QString kLoadSource = QStringLiteral("async-line run pactl load-module module-alsa-source device=mixcapture");

// Filled by captureMessage() for the whole run and emptied by init(), so a case finds only the
// messages that came since its own start.
QStringList g_messages;
// Stays null until qInstallMessageHandler() has returned in initTestCase(), which is why
// captureMessage() tests it before calling on.
QtMessageHandler g_previous = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Kept before the type is looked at, so debug messages can be checked too although they are
    // not passed on.
    g_messages << msg;
    if (g_previous && type != QtDebugMsg)   // the store's debug lines would drown the report
        g_previous(type, ctx, msg);
}

// The log lines of the delayed initialisation, in the order they came.
QStringList initMessages()
{
    QStringList out;
    // The power-on lines vary after their prefix, the closing line must match in full; other
    // messages are dropped, so a whole list can be compared at once.
    for (const QString& m : g_messages)
        if (m.startsWith(QLatin1String("PWR ON INIT")) || m == QLatin1String("Delay init finished"))
            out << m;
    return out;
}

// Takes the log entries from index `from` on and drops the first tab-separated field of each:
// "x\tasync-line\trun\ta b" becomes "async-line run a b". An index at the log's end gives an empty
// list.
QStringList commandsSince(int from)
{
    QStringList out;
    const QStringList lines = krtest::commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' '));
    return out;
}

QString simPath(const char* rel) { return krtest::sysroot() + QLatin1Char('/') + QLatin1String(rel); }

// The audio server's module list as the pactl stand-in keeps it.
void setModules(const QByteArray& extra)
{
    // Truncating replaces the whole list, so the file holds modules 0 and 1 followed by `extra`,
    // whose rows must bring their own line ends. The content is flushed when f closes at the end
    // of the function.
    QFile f(simPath("var/lib/sim/pactl.modules"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("0\tmodule-device-restore\t\n1\tmodule-native-protocol-unix\t\n" + extra);
}

} // namespace

class TestVDelayedInit : public QObject
{
    Q_OBJECT

    std::unique_ptr<VParamAdmin> m_store;
    // Goes up with every init(), data rows included, which gives each its own database file:
    // delay1.db, delay2.db and so on.
    int m_caseNo = 0;
    // Index of the first command log entry that belongs to the current case.
    int m_logStart = 0;

    void setItem(const char* name, int v) { m_store->setParamItem(kWparam, QLatin1String(name), v); }

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(captureMessage); }

    void init()
    {
        const QString db = krtest::sysroot() + QStringLiteral("/app/delay%1.db").arg(++m_caseNo);
        m_store = std::make_unique<VParamAdmin>(db, VParamAdmin::defaultTablePath());
        QFile::remove(simPath("var/lib/sim/pactl.modules"));   // the stand-in starts without bridges
        // sequence() checks for this file and for the switch state, so what an earlier case left
        // behind would falsify both checks.
        QFile::remove(simPath("var/run/wfserver.pid"));
        QFile::remove(simPath("var/lib/sim/rfswitch"));
        m_logStart = krtest::commandLog().size();
        g_messages.clear();
    }

    // The VDelayedInit objects hold a plain pointer to the store, but they are locals or
    // temporaries of the cases and are gone by now.
    void cleanup() { m_store.reset(); }

    // The whole sequence through the real progress box and the stand-ins.
    void sequence_data()
    {
        // The first four columns become the store items inter_wifi_bt, wifien, bten and
        // wfserver_enable.
        QTest::addColumn<int>("internal");
        QTest::addColumn<int>("wifi");
        QTest::addColumn<int>("bt");
        QTest::addColumn<int>("wfserver");
        QTest::addColumn<QByteArray>("modules");   // "-": the stand-in's own start list
        QTest::addColumn<QStringList>("module");   // commands of the power-on step
        QTest::addColumn<QStringList>("services"); // commands of the service step
        QTest::addColumn<QStringList>("logs");

        const QString wifiLog = QStringLiteral("PWR ON INIT: WiFi power on");
        const QString btLog = QStringLiteral("PWR ON INIT: Bluetooth power on");
        const QString offLog = QStringLiteral("PWR ON INIT: rfswitch off");
        const QString leaveLog = QStringLiteral("PWR ON INIT: WiFi off, disconnect");
        const QString endLog = QStringLiteral("PWR ON INIT: finished");
        const QString doneLog = QStringLiteral("Delay init finished");
        // Index, module name and arguments, separated by tabs, one module to a row. setModules()
        // puts them after its own modules 0 and 1.
        const QByteArray bothBridges = "5\tmodule-alsa-sink\tdevice=mixplayback\n"
                                       "6\tmodule-alsa-source\tdevice=mixcapture\n";

        // Each wanted radio asks for the module by itself, so the same switch-on is expected
        // twice, with one log line for each radio.
        QTest::newRow("built-in, Wi-Fi and Bluetooth on, server on")
            << 1 << 1 << 1 << 1 << QByteArray("-") << QStringList({kRfSwitch, kRfSwitch})
            << QStringList({kWfServer, kPactlList, kLoadSink, kLoadSource})
            << QStringList({wifiLog, btLog, endLog, doneLog});
        QTest::newRow("built-in, Wi-Fi only")
            << 1 << 1 << 0 << 0 << QByteArray("-") << QStringList({kRfSwitch})
            << QStringList({kPactlList, kLoadSink, kLoadSource}) << QStringList({wifiLog, endLog, doneLog});
        // Bluetooth still needs the module, so it is switched on and Wi-Fi is only disconnected;
        // switching the module off would take Bluetooth with it.
        QTest::newRow("built-in, Bluetooth only: Wi-Fi leaves its network")
            << 1 << 0 << 1 << 0 << QByteArray("-") << QStringList({kRfSwitch, kDisconnect})
            << QStringList({kPactlList, kLoadSink, kLoadSource}) << QStringList({btLog, leaveLog, endLog, doneLog});
        QTest::newRow("built-in, both off: switched off, without a box")
            << 1 << 0 << 0 << 0 << QByteArray("-") << QStringList({kRfSwitchOff})
            << QStringList({kPactlList, kLoadSink, kLoadSource}) << QStringList({offLog, endLog, doneLog});
        QTest::newRow("outside module, both on: no rfswitch")
            << 0 << 1 << 1 << 1 << QByteArray("-") << QStringList()
            << QStringList({kWfServer, kPactlList, kLoadSink, kLoadSource}) << QStringList({endLog, doneLog});
        // An outside module, Wi-Fi off: Wi-Fi leaves its network.
        QTest::newRow("bridges loaded already")
            << 0 << 0 << 0 << 0 << bothBridges << QStringList({kDisconnect}) << QStringList({kPactlList})
            << QStringList({leaveLog, endLog, doneLog});
        // The two bridges are judged separately: one found in the list is left alone and the other
        // is still loaded.
        QTest::newRow("only the playback bridge loaded")
            << 0 << 0 << 0 << 0 << QByteArray("5\tmodule-alsa-sink\tdevice=mixplayback\n")
            << QStringList({kDisconnect}) << QStringList({kPactlList, kLoadSource})
            << QStringList({leaveLog, endLog, doneLog});
        QTest::newRow("only the capture bridge loaded")
            << 0 << 0 << 0 << 1 << QByteArray("6\tmodule-alsa-source\tdevice=mixcapture\n")
            << QStringList({kDisconnect}) << QStringList({kWfServer, kPactlList, kLoadSink})
            << QStringList({leaveLog, endLog, doneLog});
    }
    void sequence()
    {
        QFETCH(int, internal);
        QFETCH(int, wifi);
        QFETCH(int, bt);
        QFETCH(int, wfserver);
        QFETCH(QByteArray, modules);
        QFETCH(QStringList, module);
        QFETCH(QStringList, services);
        QFETCH(QStringList, logs);

        setItem("inter_wifi_bt", internal);
        setItem("wifien", wifi);
        setItem("bten", bt);
        setItem("wfserver_enable", wfserver);
        // With "-" the file stays absent, as init() left it.
        if (modules != "-")
            setModules(modules);

        QWidget window;
        VDelayedInit init(m_store.get());
        init.powerOnRadioModule(&window);
        // The box has run its commands and closed before the step ends; a
        // switch-off runs in the background.
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        QCOMPARE(commandsSince(m_logStart), module);
        const QStringList switched = module.filter(QStringLiteral("rfswitch"));
        QCOMPARE(krtest::moduleState(), switched.isEmpty() ? QString() : switched.last().section(QLatin1Char(' '), -1));
        // The power-on step logs its own end, while "Delay init finished" may come only from the
        // services, which have not been started yet.
        QVERIFY(g_messages.contains(QStringLiteral("PWR ON INIT: finished")));
        QVERIFY(!g_messages.contains(QStringLiteral("Delay init finished")));

        // A QPointer turns null when its object is destroyed, and that is how the cases learn that
        // the services have ended.
        QPointer<VStartupServices> running = init.startServices();
        QVERIFY2(krtest::waitFor([&] { return running.isNull(); }, 60000), "the services to end");
        // Counted from the start of the case again, so a late command of the power-on step would
        // show up here as well.
        QCOMPARE(commandsSince(m_logStart), module + services);
        QCOMPARE(initMessages(), logs);
        QCOMPARE(QFile::exists(simPath("var/run/wfserver.pid")), wfserver != 0);
    }

    // The box gets the translated prefix and its parent, and is not opened
    // when there is nothing to switch.
    void boxArguments()
    {
        // What one opening of the box was given.
        struct Call
        {
            QWidget* parent;
            QStringList commands;
            QString prefix;
        };
        QList<Call> calls;
        // Takes the place of the real box and only records. The switch-on commands are therefore
        // never run, and the command log checked at the end holds the switch-off alone.
        auto box = [&calls](QWidget* parent, const QStringList& commands, const QString& prefix) {
            calls << Call{parent, commands, prefix};
        };
        QWidget window;
        setItem("inter_wifi_bt", 1);
        setItem("wifien", 1);
        setItem("bten", 1);
        VDelayedInit(m_store.get(), box).powerOnRadioModule(&window);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].parent, &window);
        QCOMPARE(calls[0].commands,
                 QStringList({"/usr/share/support/rfswitch on", "/usr/share/support/rfswitch on"}));
        QCOMPARE(calls[0].prefix, QStringLiteral("POWER ON INIT\n"));

        setItem("wifien", 0);
        setItem("bten", 0);
        VDelayedInit(m_store.get(), box).powerOnRadioModule(&window);
        // Still the one call from before: the switch-off went to the module's queue and not to a
        // box.
        QCOMPARE(calls.size(), 1);
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        QCOMPARE(commandsSince(m_logStart), QStringList({kRfSwitchOff}));
    }

    // The start-up's switch-off (the module's, or Wi-Fi's disconnect while
    // Bluetooth keeps the module on) waits its turn behind what the module's
    // queue holds, and reads the store then: Wi-Fi wanted again by that time
    // keeps the module on and its network joined.
    void switchOffReadsTheStoreWhenItsTurnComes_data()
    {
        QTest::addColumn<int>("bt");
        QTest::newRow("neither radio wanted: the module's switch-off") << 0;
        QTest::newRow("Bluetooth on: Wi-Fi's disconnect") << 1;
    }
    void switchOffReadsTheStoreWhenItsTurnComes()
    {
        QFETCH(int, bt);
        setItem("inter_wifi_bt", 1);
        setItem("wifien", 0);
        setItem("bten", bt);
        // Holds the switch-on in mid-run until gate.open(), so whatever the start-up queues has to
        // wait behind it.
        krtest::StandInGate gate(QStringLiteral("/usr/share/support/rfswitch"), QStringLiteral("on"));
        QVERIFY(gate.isLaid());
        VCommandQueue::module()->appendLine(QLatin1String(VDelayedInit::kRfSwitchOn));
        QVERIFY(krtest::waitFor([&] { return gate.hasStarted(); }, 60000));
        QWidget window;
        // No box: the held switch-on above stands for it.
        VDelayedInit(m_store.get(), [](QWidget*, const QStringList&, const QString&) {}).powerOnRadioModule(&window);
        // The held switch-on counts as well as the start-up's own entry waiting behind it.
        QCOMPARE(VCommandQueue::module()->count(), 2);
        // Changed after the entry was queued but before its turn. An entry that had settled its
        // command when it was queued would still run the switch-off or the disconnect.
        setItem("wifien", 1);
        gate.open();
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        QCOMPARE(commandsSince(m_logStart), QStringList({kRfSwitch}));
        QCOMPARE(krtest::moduleState(), QStringLiteral("on"));
    }

    // A second run finds the bridges the first one loaded.
    void bridgesLoadedOnce()
    {
        VDelayedInit init(m_store.get());
        // The first run lists the modules and loads both bridges, the second only lists them: 3 +
        // 1 = 4 commands. Waiting for each run to end keeps the two from mixing.
        for (int run = 0; run < 2; ++run) {
            QPointer<VStartupServices> running = init.startServices();
            QVERIFY2(krtest::waitFor([&] { return running.isNull(); }, 60000), "the services to end");
        }
        QCOMPARE(commandsSince(m_logStart), QStringList({kPactlList, kLoadSink, kLoadSource, kPactlList}));
    }

    // No answer from pactl at all: both bridges are loaded.
    void pactlMissing()
    {
        const QString standIn = simPath("bin/pactl");
        // With the tool moved away every start of pactl is refused. It has to be moved back below,
        // because later cases use the same sysroot.
        QVERIFY(QFile::rename(standIn, standIn + ".aside"));
        // The temporary VDelayedInit is destroyed at the end of this statement, so the services
        // must be able to outlive it.
        QPointer<VStartupServices> running = VDelayedInit(m_store.get()).startServices();
        QVERIFY2(krtest::waitFor([&] { return running.isNull(); }, 60000), "the services to end");
        QVERIFY(QFile::rename(standIn + ".aside", standIn));
        const QStringList log = commandsSince(m_logStart);
        // The list and both loads are each tried once; a refused command does not end the
        // sequence, and the closing line is still logged.
        QCOMPARE(log.size(), 3);
        QVERIFY2(log[0].startsWith("async-args refused"), qPrintable(log[0]));
        QVERIFY(log[1].startsWith("async-line refused") && log[1].contains("mixplayback"));
        QVERIFY(log[2].startsWith("async-line refused") && log[2].contains("mixcapture"));
        QVERIFY(g_messages.contains(QStringLiteral("Delay init finished")));
    }

    // Slow tools hold nothing: the caller's event loop runs (a zero timer
    // fires) while the daemon's script waits, each command starts only
    // after the one before it has ended, and the end is logged last.
    void slowToolsDoNotHoldTheCaller()
    {
        setItem("wfserver_enable", 1);
        // The capture bridge is listed already, so only the sink is left to load at the end.
        setModules("6\tmodule-alsa-source\tdevice=mixcapture\n");
        krtest::StandInGate wfserver(QStringLiteral("/usr/share/support/wfserverd"));
        krtest::StandInGate pactl(QStringLiteral("/bin/pactl"));
        QVERIFY(wfserver.isLaid() && pactl.isLaid());

        QObject window;
        QPointer<VStartupServices> running = VDelayedInit(m_store.get()).startServices(&window);
        bool fired = false;
        // Starts as true, so only a timer that fired while the services were still at work can
        // turn it to false.
        bool endedBeforeTimer = true;
        QTimer::singleShot(0, [&] {
            fired = true;
            endedBeforeTimer = running.isNull() || running->isFinished();
        });
        QVERIFY2(krtest::waitFor([&] { return fired; }, 60000), "a zero timer to fire");
        QVERIFY2(!endedBeforeTimer, "the services ended before the caller's event loop ran");

        QVERIFY2(krtest::waitFor([&] { return wfserver.hasStarted(); }, 60000), "the daemon's script to start");
        // The daemon's script is still held, so the module list must not have been asked for.
        QCOMPARE(commandsSince(m_logStart), QStringList({kWfServer}));
        wfserver.open();
        QVERIFY2(krtest::waitFor([&] { return pactl.hasStarted(); }, 60000), "the module list to start");
        QCOMPARE(commandsSince(m_logStart), QStringList({kWfServer, kPactlList}));
        // The module list has started, so the script must have ended, and its pid file shows that
        // it did its work.
        QVERIFY(QFile::exists(simPath("var/run/wfserver.pid")));
        QVERIFY(!g_messages.contains(QStringLiteral("Delay init finished")));
        pactl.open();
        QVERIFY2(krtest::waitFor([&] { return running.isNull(); }, 60000), "the services to end");
        QCOMPARE(commandsSince(m_logStart), QStringList({kWfServer, kPactlList, kLoadSink}));
        QCOMPARE(initMessages(), QStringList({"Delay init finished"}));
    }

    // The owner (the window) goes while the daemon's script runs: the
    // script is not cut short, nothing after it starts and the end of the
    // initialisation is not claimed.
    void ownerGoneWhileACommandRuns()
    {
        setItem("wfserver_enable", 1);
        krtest::StandInGate wfserver(QStringLiteral("/usr/share/support/wfserverd"));
        QVERIFY(wfserver.isLaid());
        // Declared outside the block so that it can still be asked after the window has gone.
        QPointer<VStartupServices> running;
        {
            QObject window;
            running = VDelayedInit(m_store.get()).startServices(&window);
            QVERIFY2(krtest::waitFor([&] { return wfserver.hasStarted(); }, 60000), "the daemon's script to start");
        }
        // The services object went with its owner, while the script it had started is still held
        // at the gate.
        QVERIFY(running.isNull());
        wfserver.open();
        QVERIFY2(krtest::waitFor([&] { return QFile::exists(simPath("var/run/wfserver.pid")); }, 60000),
                 "the daemon's script to end by itself");
        // A command that must not come gives nothing to wait for, so half a second is allowed for
        // one to show up in the log.
        QTest::qWait(500);
        QCOMPARE(commandsSince(m_logStart), QStringList({kWfServer}));
        QVERIFY(!g_messages.contains(QStringLiteral("Delay init finished")));
    }
};

KR_TEST_MAIN_GUI(TestVDelayedInit)
#include "tst_vdelayedinit.moc"
