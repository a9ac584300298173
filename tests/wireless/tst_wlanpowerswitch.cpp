#include "dialogexecutecmd.h"
#include "modalscript.h"
#include "vcommandqueue.h"
#include "vcommandsequence.h"
#include "wlanpaneltest.h"

#include <QFileInfo>

using namespace wlantest;

namespace {

const QString kNmcli = QStringLiteral("/bin/nmcli");
const QString kRfswitch = QStringLiteral("/usr/share/support/rfswitch");
const QString kDisconnect = QStringLiteral("async-line nmcli dev disconnect wlan0");
const QString kRfOff = QStringLiteral("async-line /usr/share/support/rfswitch off");
const QString kRfOn = QStringLiteral("async-line /usr/share/support/rfswitch on");

QString holdFile(const QString& standIn)
{
    return krtest::sysroot() + QStringLiteral("/var/lib/sim/") + QFileInfo(standIn).fileName() + QStringLiteral(".hold");
}

// Makes a stand-in wait, before it does anything, while its hold file
// exists (at most 60 s; the runner's time-out comes first).
bool wrapWithHold(const QString& standIn)
{
    const QString path = krtest::sysroot() + standIn;
    if (QFile::exists(path + QStringLiteral(".real")))
        return true;
    if (!QFile::rename(path, path + QStringLiteral(".real")))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n"
            "hold=\"$KR_SYSROOT/var/lib/sim/${0##*/}.hold\"\n"
            "n=0\n"
            "while [ -e \"$hold\" ] && [ $n -lt 1200 ]; do /bin/sleep 0.05; n=$((n+1)); done\n"
            ". \"$0.real\"\n");
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void hold(const QString& standIn)
{
    QDir().mkpath(krtest::sysroot() + QStringLiteral("/var/lib/sim"));
    QFile f(holdFile(standIn));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void release(const QString& standIn) { QFile::remove(holdFile(standIn)); }

// What the rfswitch stand-in last set ("on", "off"; empty: never called).
QString rfState()
{
    QFile f(krtest::sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// The rfswitch stand-in's calls, in the order they did their work.
QStringList rfCalls()
{
    QFile f(krtest::sysroot() + QStringLiteral("/var/log/rfswitch.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool disconnectDone()
{
    return nmcliCalls().contains(QStringList{"dev", "disconnect", "wlan0"});
}

// Every switch-off sequence of the program has ended.
bool sequencesEnded()
{
    for (VCommandSequence* s : QCoreApplication::instance()->findChildren<VCommandSequence*>()) {
        if (!s->isFinished())
            return false;
    }
    return true;
}

} // namespace

// Switching Wi-Fi off and on while the switch-off commands are slow: the
// window's thread goes on, the module's queue keeps the operator's order
// ("on" after the "off" it follows, the last word winning), and EXIT over a
// waiting power box leaves the module as the store says.
class TestWlanPowerSwitch : public WlanPanelFixture
{
    Q_OBJECT

    void waitForSequences()
    {
        QVERIFY2(krtest::waitFor(sequencesEnded, 90000), "waited 90 s for the switch-off commands to end");
    }

private slots:
    void initTestCase()
    {
        setUpStore();
        QVERIFY(wrapWithHold(kNmcli));
        QVERIFY(wrapWithHold(kRfswitch));
    }
    void cleanupTestCase() { delete store; }
    void init()
    {
        setUpWindow();
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/log/rfswitch.log"));
        QFile::remove(krtest::sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    }
    void cleanup()
    {
        release(kNmcli);
        release(kRfswitch);
        waitForSequences();
        tearDownWindow();
    }

    // The key that switches off returns while the held command has not
    // done its work; the commands finish once it is let go.
    void switchingOffLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("nmcli") << kNmcli;
        QTest::newRow("rfswitch") << kRfswitch;
    }
    void switchingOffLeavesTheWindowFree()
    {
        QFETCH(QString, held);
        openPanel(1);
        hold(held);
        panel->key(Qt::Key_F3);
        QCOMPARE(wparam("wifien"), 0);
        if (held == kRfswitch)
            QVERIFY2(krtest::waitFor(disconnectDone, 60000), "waited 60 s for nmcli dev disconnect wlan0");
        // Still held: the key did not wait for the command.
        QVERIFY(held == kNmcli ? !disconnectDone() : rfState().isEmpty());
        bool timerRan = false;
        QTimer::singleShot(0, panel, [&] { timerRan = true; });
        QVERIFY2(krtest::waitFor([&] { return timerRan; }, 30000), "waited 30 s for a zero-timer");
        panel->key(Qt::Key_Down);   // Wi-Fi off: the form has no row to move to
        QCOMPARE(panel->apModel->rowCount(), 0);

        release(held);
        QVERIFY2(krtest::waitFor([] { return rfState() == QLatin1String("off"); }, 60000),
                 qPrintable(QStringLiteral("waited 60 s for rfswitch off, ran: ") + commands().join(QStringLiteral("; "))));
        QVERIFY(disconnectDone());
        QCOMPARE(commands(), (QStringList{kDisconnect, kRfOff}));
    }

    // Switched on while the switch-off commands run: the power box waits
    // behind them on the module's queue, a switch-off not started by then is
    // skipped, and the module ends up on.
    void switchingOnWhileSwitchingOff_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rfOrder");
        QTest::newRow("during nmcli: rfswitch off skipped") << kNmcli << QStringList{kDisconnect, kRfOn}
                                                             << QStringList{"on"};
        QTest::newRow("during rfswitch off: on after it") << kRfswitch << QStringList{kDisconnect, kRfOff, kRfOn}
                                                          << QStringList{"off", "on"};
    }
    void switchingOnWhileSwitchingOff()
    {
        QFETCH(QString, held);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rfOrder);
        openPanel(1);
        hold(held);
        panel->key(Qt::Key_F3);
        if (held == kRfswitch)
            QVERIFY2(krtest::waitFor([] { return commands().contains(kRfOff); }, 60000),
                     "waited 60 s for rfswitch off to start");
        bool onEarly = true;
        runWhileBoxed([&] { panel->key(Qt::Key_F3); },
                      {[&] {
                          // The box waits behind the held command.
                          onEarly = commands().contains(kRfOn);
                          release(held);
                          return true;
                      }});
        QCOMPARE(wparam("wifien"), 1);
        QVERIFY(panel->wifiSwitchButton->isChecked());
        QVERIFY2(!onEarly, "the module was switched on while a switch-off command ran");
        QVERIFY2(krtest::waitFor([] { return rfState() == QLatin1String("on"); }, 60000),
                 qPrintable(QStringLiteral("waited 60 s for rfswitch on, ran: ") + commands().join(QStringLiteral("; "))));
        waitForSequences();
        QCOMPARE(commands(), expected);
        QCOMPARE(rfCalls(), rfOrder);
        QCOMPARE(rfState(), QStringLiteral("on"));
    }

    // Bluetooth switched on while the switch-off's disconnect still runs:
    // its "rfswitch off", which asks when its turn comes whether either
    // radio is wanted, is skipped and the module is left on.
    void bluetoothOnWhileSwitchingOffKeepsTheModule()
    {
        openPanel(1);
        hold(kNmcli);
        panel->key(Qt::Key_F3);
        QCOMPARE(wparam("wifien"), 0);
        QVERIFY(!disconnectDone());
        setWparam("bten", 1);
        release(kNmcli);
        QVERIFY2(krtest::waitFor(disconnectDone, 60000), "waited 60 s for nmcli dev disconnect wlan0");
        waitForSequences();
        setWparam("bten", 0);
        QCOMPARE(commands(), QStringList{kDisconnect});
        QCOMPARE(rfState(), QString());
    }

    // Off, then on, EXIT over its box waiting behind the first command
    // (which takes the panel with it), and off again in the panel opened
    // anew: the last order wins, and the superseded switch-on is skipped.
    void quickToggles()
    {
        openPanel(1);
        hold(kNmcli);
        panel->key(Qt::Key_F3);   // off
        runWhileBoxed([&] { panel->key(Qt::Key_F3); }, {exitOverBox()});   // on
        QCOMPARE(wparam("wifien"), 1);
        panel = new WlanTestPanel(window, store);
        panel->open();
        panel->key(Qt::Key_F3);   // off
        QCOMPARE(wparam("wifien"), 0);
        release(kNmcli);
        waitForSequences();
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        QCOMPARE(rfState(), QStringLiteral("off"));
        QVERIFY2(!commands().contains(kRfOn), qPrintable(commands().join(QStringLiteral("; "))));
    }

    // Closed while the switch-off commands run: they finish (the operator
    // asked for the module off) and touch nothing of the gone panel. Switched
    // on again first, the panel goes by EXIT over the waiting power box: the
    // store says on, and so does the module once the switch-on had its turn.
    void closingWhileSwitchingOff_data()
    {
        QTest::addColumn<bool>("switchOnAgain");
        QTest::addColumn<QString>("state");
        QTest::newRow("off") << false << "off";
        QTest::newRow("on waiting") << true << "on";
    }
    void closingWhileSwitchingOff()
    {
        QFETCH(bool, switchOnAgain);
        QFETCH(QString, state);
        openPanel(1);
        hold(kNmcli);
        panel->key(Qt::Key_F3);
        if (switchOnAgain)
            runWhileBoxed([&] { panel->key(Qt::Key_F3); }, {exitOverBox()});
        QCOMPARE(wparam("wifien"), switchOnAgain ? 1 : 0);
        panel->close();
        delete window;
        window = nullptr;
        panel = nullptr;
        release(kNmcli);
        QVERIFY2(krtest::waitFor(disconnectDone, 60000), "waited 60 s for nmcli dev disconnect wlan0");
        waitForSequences();
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 60000));
        QCoreApplication::processEvents();
        QCOMPARE(rfState(), state);
        QCOMPARE(commands().contains(kRfOn), switchOnAgain);
    }

private:
    // Runs `open`, which shows the modal power box, and the steps while it
    // is up; returns once the box has gone.
    void runWhileBoxed(std::function<void()> open, const QList<std::function<bool()>>& steps)
    {
        krtest::ModalScript script;
        script.add([&] {
            krtest::ModalScript::later(panel, open);
            return true;
        });
        script.add([] { return qobject_cast<DialogExecuteCmd*>(QApplication::activeModalWidget()) != nullptr; });
        for (const auto& step : steps)
            script.add(step);
        script.add([] { return !QApplication::activeModalWidget(); });
        QVERIFY2(QTest::qWaitFor([&] { return script.done() || script.expired(); }, 120000) && script.done(),
                 "the power box never came or never went");
    }
    // EXIT pressed over the box.
    static std::function<bool()> exitOverBox()
    {
        return [] {
            QWidget* box = QApplication::activeModalWidget();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            return true;
        };
    }
};

KR_TEST_MAIN_GUI(TestWlanPowerSwitch)
#include "tst_wlanpowerswitch.moc"
