#include "gpiolog.h"
#include "krtest.h"
#include "programrun.h"
#include "simharness.h"
#include "kr530storeprofile.h"
#include "vparamadmin.h"
#include "../cat/civpeer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

const char kPttKey[] = "195";     // the built-in PTT
const char kPowerKey[] = "116";   // held three seconds: power off
const char kTuneKey[] = "209";    // the older radio's tuner key: held, a tuning run
const char kEnterKey[] = "218";   // ENTER: held, the factory calibration; in it, transmit on and off

struct Program
{
    QString exe;
    QString prefix;
    QStringList simOptions;
};

// Each row starts a program and the simulator: a function's rows together
// take longer than QtTest's five minutes on a loaded machine. Set before
// QtTest reads it, when the first function starts.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");

Program newerProgram() { return {KR570_EXE, "kr570", {}}; }
Program olderProgram() { return {KR530_EXE, "kr530", {"--model", "kr530"}}; }

} // namespace

Q_DECLARE_METATYPE(Program)

// Both programs against the simulated board, keyed by each source there is,
// then ended by a quit signal: the board is un-keyed once the process has
// gone, and a panel left open ends with it, cleanly. The CW keying line (the
// GPIO stand-in's log) and the older radio's tuning run end with every end,
// the power key's too, and the power key still powers off.
class TestQuitReleasesTransmit : public QObject
{
    Q_OBJECT

    SimHarness m_sim;

    bool sim(const QString& command) { return m_sim.command(command).startsWith("OK"); }
    QString tx() { return m_sim.value("get tx"); }
    bool keyed() { return krtest::waitFor([&] { return tx() == "1"; }, 60000); }

    static void setPttMode(int mode)
    {
        VParamAdmin store;
        store.setParamItem("wparam", "pttmode", mode);
        store.syncDatabase();
    }

    // Starts the simulator and the program and waits until the program's
    // parameter link has reached the board and its power-on box (which
    // takes the keys while it runs) has gone.
    bool start(const Program& p, krtest::ProgramRun& run)
    {
        if (!m_sim.start(p.simOptions) || !run.start())
            return false;
        return run.waitSaying([&] { return m_sim.value("get vfoa:freq").toLongLong() > 0; }) && run.waitStartedUp()
            && run.waitSaying([&] { return m_sim.inputHeld(); });
    }

    // ENTER held until the window counts it as long enough, which opens the
    // factory calibration (the newer window tells the board, the older logs
    // the count at each release before it opens it); then ENTER clicked
    // until the dialog, not the window, takes it: transmit on.
    bool keyCalibration(krtest::ProgramRun& run)
    {
        const QRegularExpression holdCount("(?:enterHoldTicks|enter hold count) (\\d+)");
        auto releases = [&] {
            QList<int> counts;
            auto it = holdCount.globalMatch(QString::fromUtf8(run.standardError()));
            while (it.hasNext())
                counts << it.next().captured(1).toInt();
            return counts;
        };
        bool opened = false;
        for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
            const int before = releases().size();
            if (!sim(QStringLiteral("key hold %1 4000").arg(kEnterKey)))
                return false;
            const auto released = [&] { return releases().size() > before; };
            if (!krtest::waitFor([&] { return m_sim.value("get cal") == "1" || released(); }, 30000))
                return false;
            opened = m_sim.value("get cal") == "1" || releases().last() >= 30;
        }
        if (!opened)
            return false;
        const QRegularExpression toggled("trxState changed:\\s+1");
        for (int attempt = 0; attempt < 10; ++attempt) {
            const int before = releases().size();
            if (!sim(QStringLiteral("key click %1").arg(kEnterKey)))
                return false;
            const bool taken = krtest::waitFor([&] {
                return toggled.match(QString::fromUtf8(run.standardError())).hasMatch() || releases().size() > before;
            }, 30000);
            if (!taken)
                return false;
            if (toggled.match(QString::fromUtf8(run.standardError())).hasMatch())
                return keyed();
        }
        return false;
    }

    // Transmit on by CAT on the wired port, asked until the server answers.
    bool keyCat()
    {
        CivPeer civ;
        if (!civ.openNode(krtest::sysroot() + "/ext/civ"))
            return false;
        const bool answered = krtest::waitFor([&] {
            civ.drain();
            civ.write(civRequest("1C 00 01"));
            for (;;) {
                const QByteArray frame = civ.readFrame(1000);
                if (frame.size() < 3 || quint8(frame[2]) == 0xE0)
                    return frame == civReply("FB");
            }
        }, 60000);
        return answered && keyed();
    }

    static void addTransmitColumns()
    {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("signum");
    }

    // Keys the board by the row's source, quits by its signal and checks the end.
    void keyThenQuit()
    {
        QFETCH(Program, program);
        QFETCH(QString, source);
        QFETCH(int, signum);
        if (source == "toggle")
            setPttMode(1);
        {
            krtest::ProgramRun run(program.exe, program.prefix);
            QVERIFY(start(program, run));
            QCOMPARE(tx(), QStringLiteral("0"));
            if (source == "ptt") {
                QVERIFY(sim(QStringLiteral("key press %1").arg(kPttKey)));
                QVERIFY(keyed());
            } else if (source == "toggle") {
                // Pressed and let go: keyed until the next press.
                QVERIFY(sim(QStringLiteral("key click %1").arg(kPttKey)));
                QVERIFY(keyed());
            } else if (source == "cat") {
                QVERIFY(keyCat());
            } else {
                QVERIFY2(keyCalibration(run), qPrintable(QString::fromUtf8(run.standardError()).right(2000)));
            }
            QVERIFY(run.end(signum));
            QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
            // The process has gone: nothing else could still un-key the board.
            QCOMPARE(tx(), QStringLiteral("0"));
        }
        // The PTT is still down, but with no program holding the key node
        // its release goes nowhere: the next row starts a new board.
        if (source == "toggle")
            setPttMode(0);
    }

    static QString lastGpioLines()
    {
        const QStringList l = krtest::gpioLines();
        return l.mid(std::max(0, int(l.size()) - 4)).join('|');
    }
    static bool lineKeyed() { return krtest::gpioLines().contains("value 0"); }
    // The power-off command ran since the command log had `from` entries.
    bool poweredOff(const Program& p, int from)
    {
        const bool ran = krtest::commandLog().mid(from).join('\n').contains("poweroff");
        // The older board is told by its power-off bit too.
        return ran && (p.prefix != "kr530" || m_sim.value("get poweroff") == "1");
    }

    // The power key held eight seconds: the newer board reports it in its
    // status word (bit 11), the older radio has it on its key input.
    bool holdPowerKey(const Program& p)
    {
        if (p.prefix == "kr530")
            return sim(QStringLiteral("key hold %1 8000").arg(kPowerKey));
        if (!sim("status set 11"))
            return false;
        QTest::qWait(8000);
        return sim("status clear 11");
    }

    // CW from the modem panel: mode CW at 20 WPM and a 64-character macro in
    // the store, then the panel's menu, the panel, its macro page and the
    // second macro, as an operator keys them.
    static void setCwMacro(const Program& p)
    {
        std::unique_ptr<VParamAdmin> store(p.prefix == "kr530" ? kr530::createParamStore() : new VParamAdmin);
        store->setParamItem("wparam", "mdmmode", 2);
        store->setParamItem("wparam", "ks", 20);
        store->setParamItem("wparam", "msg02",
                            QString("CQ CQ CQ DE KR TEST CQ CQ CQ DE KR TEST CQ CQ CQ DE KR TEST K 73"));
        store->syncDatabase();
    }

    // The end of what the program said, for a failure message.
    static QByteArray said(krtest::ProgramRun& run, const char* what)
    {
        // The offscreen platform's repaint warnings say nothing here.
        QStringList lines = (run.logText() + QString::fromUtf8(run.standardError())).split('\n');
        lines = lines.filter(QRegularExpression("^(?!.*composeAndFlush)"));
        return QByteArray(what) + ":\n" + lines.mid(std::max(0, int(lines.size()) - 40)).join('\n').toLocal8Bit();
    }

    static void addEndColumns()
    {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("keys");   // clicked in this order
        QTest::addColumn<QString>("end");        // "power key" or "SIGTERM"
    }

    void keyCwThenEnd()
    {
        QFETCH(Program, program);
        QFETCH(QStringList, keys);
        QFETCH(QString, end);
        QFile::remove(krtest::gpioLogPath());
        setCwMacro(program);
        krtest::ProgramRun run(program.exe, program.prefix);
        QVERIFY(start(program, run));
        // The menu group and the panel; then, once the panel has been built
        // and given a moment to draw (as an operator waits for it), its
        // macro page and the macro.
        const QString opened = QStringLiteral("modem macros:");
        for (int i = 0; i < 2; ++i) {
            QVERIFY(sim("key click " + keys.at(i)));
            QTest::qWait(1000);
        }
        QVERIFY2(krtest::waitFor([&] {
                     return (run.logText() + QString::fromUtf8(run.standardError())).contains(opened);
                 }, 60000),
                 said(run, "the modem panel did not open").constData());
        QTest::qWait(3000);
        QVERIFY(sim("key click " + keys.at(2)));
        QTest::qWait(2000);
        QVERIFY(sim("key click " + keys.at(3)));
        QVERIFY2(krtest::waitFor([] { return lineKeyed(); }, 60000),
                 said(run, "the macro never keyed the CW line").constData());
        if (end == "power key") {
            const int from = krtest::commandLog().size();
            // Held again when a hold went unnoticed, as an operator would.
            for (int attempt = 0; attempt < 3 && !poweredOff(program, from); ++attempt) {
                QVERIFY(holdPowerKey(program));
                krtest::waitFor([&] { return poweredOff(program, from); }, 20000);
            }
            QVERIFY2(poweredOff(program, from),
                     said(run, "the power key did not power off").constData());
            // The sender was stopped before the command, in its current element.
            QVERIFY2(krtest::waitFor([] { return krtest::gpioLineReleased(); }, 30000),
                     qPrintable("the CW line still keyed after the power key: " + lastGpioLines()));
            QCOMPARE(tx(), QStringLiteral("0"));
        }
        QVERIFY(run.end(SIGTERM));
        QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
        QVERIFY2(krtest::gpioLineReleased(), qPrintable(lastGpioLines()));
        QCOMPARE(tx(), QStringLiteral("0"));
    }

    void tuneThenEnd()
    {
        QFETCH(Program, program);
        QFETCH(QString, end);
        krtest::ProgramRun run(program.exe, program.prefix);
        QVERIFY(start(program, run));
        // The board never reports the run done: it tunes until told to stop.
        QVERIFY(sim("atu delay 600000"));
        // Held until a run starts (a second start while one runs is ignored).
        const auto tuning = [&] { return m_sim.value("get atustart") == "1"; };
        for (int attempt = 0; attempt < 5 && !tuning(); ++attempt) {
            QVERIFY(sim(QStringLiteral("key hold %1 2000").arg(kTuneKey)));
            krtest::waitFor(tuning, 15000);
        }
        QVERIFY2(tuning(), said(run, "the tuner key started no tuning run").constData());
        if (end == "power key") {
            const int from = krtest::commandLog().size();
            // Held again when a hold went unnoticed, as an operator would.
            for (int attempt = 0; attempt < 3 && !poweredOff(program, from); ++attempt) {
                QVERIFY(holdPowerKey(program));
                krtest::waitFor([&] { return poweredOff(program, from); }, 20000);
            }
            QVERIFY2(poweredOff(program, from),
                     said(run, "the power key did not power off").constData());
            QVERIFY2(krtest::waitFor([&] { return m_sim.value("get atustart") == "0"; }, 30000),
                     "the tune start survived the power key");
        }
        QVERIFY(run.end(SIGTERM));
        QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
        // The process has gone: nothing else could still clear the bit.
        QCOMPARE(m_sim.value("get atustart"), QStringLiteral("0"));
    }

    static void addPanelColumns()
    {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("keys");   // clicked in this order
        QTest::addColumn<QString>("panel");      // the class of the panel they open
    }

    void openPanelThenQuit()
    {
        QFETCH(Program, program);
        QFETCH(QStringList, keys);
        QFETCH(QString, panel);
        {
            krtest::ProgramRun run(program.exe, program.prefix);
            QVERIFY(start(program, run));
            for (const QString& key : keys)
                QVERIFY(sim("key click " + key));
            // The quit must find the panel up: the window takes the keys
            // later than the board takes the PTT below.
            const QString opened = "panel open: " + panel + ' ';
            QVERIFY2(krtest::waitFor([&] { return run.logText().contains(opened); }, 60000),
                     qPrintable(QStringLiteral("waited 60 s for \"%1\" in the program's log").arg(opened.trimmed())));
            // The panel's keys go in before the PTT's press: the board keyed
            // says the program has been taking the front panel's input.
            QVERIFY(sim(QStringLiteral("key press %1").arg(kPttKey)));
            QVERIFY(keyed());
            QVERIFY(run.end(SIGTERM));
            QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
            QCOMPARE(tx(), QStringLiteral("0"));
        }
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Program>();
        // Factory mode: the factory calibration opens on a held ENTER.
        const QString conf = krtest::sysroot() + "/etc/vavided/man.conf";
        QDir().mkpath(QFileInfo(conf).absolutePath());
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write("[manufacture]\nfactory-mode=enable\n") > 0);
    }

    void cleanup()
    {
        m_sim.stop();
    }

    void newerProgramUnkeysOnQuit_data()
    {
        addTransmitColumns();
        QTest::newRow("built-in PTT held, SIGTERM") << newerProgram() << "ptt" << int(SIGTERM);
        QTest::newRow("built-in PTT held, SIGINT") << newerProgram() << "ptt" << int(SIGINT);
        QTest::newRow("TOGGLE-mode PTT") << newerProgram() << "toggle" << int(SIGTERM);
        QTest::newRow("CAT") << newerProgram() << "cat" << int(SIGTERM);
    }
    void newerProgramUnkeysOnQuit() { keyThenQuit(); }

    void olderProgramUnkeysOnQuit_data()
    {
        addTransmitColumns();
        QTest::newRow("built-in PTT held, SIGTERM") << olderProgram() << "ptt" << int(SIGTERM);
        QTest::newRow("built-in PTT held, SIGINT") << olderProgram() << "ptt" << int(SIGINT);
        QTest::newRow("CAT") << olderProgram() << "cat" << int(SIGTERM);
        QTest::newRow("factory calibration") << olderProgram() << "calibration" << int(SIGTERM);
    }
    void olderProgramUnkeysOnQuit() { keyThenQuit(); }

    // A panel of each kind open, the built-in PTT held, then SIGTERM: the
    // program ends with status 0 and the board is un-keyed. Ctrl+1 is key 192
    // on both, Ctrl+2 is 193 on the newer and 198 on the older; F1..F5 are
    // 204, 205, 206, 210, 211.
    void newerProgramQuitsWithAPanelOpen_data()
    {
        addPanelColumns();
        QTest::newRow("memory list") << newerProgram() << QStringList{"192", "211"} << "VRadioChSetting";
        QTest::newRow("setting menu") << newerProgram() << QStringList{"192", "204"} << "VRadioSetting";
        QTest::newRow("system menu") << newerProgram() << QStringList{"192", "210"} << "VRadioSystemSetting";
        QTest::newRow("modem") << newerProgram() << QStringList{"193", "204"} << "DialogModem";
        QTest::newRow("SWR sweep") << newerProgram() << QStringList{"193", "205"} << "DialogSwrScanner";
        QTest::newRow("voice call") << newerProgram() << QStringList{"193", "206"} << "DialogVoiceCall";
        QTest::newRow("filter panel") << newerProgram() << QStringList{"200"} << "VRadioFilterSetting";
    }
    void newerProgramQuitsWithAPanelOpen() { openPanelThenQuit(); }

    void olderProgramQuitsWithAPanelOpen_data()
    {
        addPanelColumns();
        QTest::newRow("memory list") << olderProgram() << QStringList{"192", "211"} << "VRadioChSetting";
        QTest::newRow("setting menu") << olderProgram() << QStringList{"192", "204"} << "kr530::VRadioSetting";
        QTest::newRow("system menu") << olderProgram() << QStringList{"192", "210"} << "VRadioSystemSetting";
        QTest::newRow("modem") << olderProgram() << QStringList{"198", "204"} << "DialogModem";
        QTest::newRow("SWR sweep") << olderProgram() << QStringList{"198", "205"} << "kr530::DialogSwrScanner";
        QTest::newRow("voice call") << olderProgram() << QStringList{"198", "206"} << "DialogVoiceCall";
    }
    void olderProgramQuitsWithAPanelOpen() { openPanelThenQuit(); }

    // CW keyed from the modem panel (Ctrl+2, F1, Ctrl+4, F2), then the power
    // key or SIGTERM: the line is let go and released, the board un-keyed,
    // and the power key still powers off. Ctrl+2 and Ctrl+4 are 193 and 198
    // on the newer, 198 and 199 on the older.
    void cwKeyingEnds_data()
    {
        addEndColumns();
        const QStringList newer{"193", "204", "198", "205"};
        const QStringList older{"198", "204", "199", "205"};
        QTest::newRow("newer, power key") << newerProgram() << newer << "power key";
        QTest::newRow("newer, SIGTERM") << newerProgram() << newer << "SIGTERM";
        QTest::newRow("older, power key") << olderProgram() << older << "power key";
        QTest::newRow("older, SIGTERM") << olderProgram() << older << "SIGTERM";
    }
    void cwKeyingEnds() { keyCwThenEnd(); }

    // The older radio's tuning run (its tuner key held), then the power key
    // or SIGTERM: the tune-start bit falls with the transmit requests.
    void tuneStartEnds_data()
    {
        addEndColumns();
        QTest::newRow("older, power key") << olderProgram() << QStringList() << "power key";
        QTest::newRow("older, SIGTERM") << olderProgram() << QStringList() << "SIGTERM";
    }
    void tuneStartEnds() { tuneThenEnd(); }
};

KR_TEST_MAIN_CORE(TestQuitReleasesTransmit)
#include "tst_quitreleasestransmit.moc"
