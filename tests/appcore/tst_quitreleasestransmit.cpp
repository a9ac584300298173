#include "krtest.h"
#include "programrun.h"
#include "simharness.h"
#include "vparamadmin.h"
#include "../cat/civpeer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

namespace {

const char kPttKey[] = "195";     // the built-in PTT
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

Program kr570() { return {KR570_EXE, "kr570", {}}; }
Program kr530() { return {KR530_EXE, "kr530", {"--model", "kr530"}}; }

} // namespace

Q_DECLARE_METATYPE(Program)

// Both programs against the simulated board, keyed by each source there is,
// then ended by a quit signal: the board is un-keyed once the process has
// gone, and a panel left open ends with it, cleanly.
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
        return krtest::waitFor([&] { return m_sim.value("get vfoa:freq").toLongLong() > 0; }, 60000)
            && krtest::waitFor([&] { return run.logText().contains("Delay init finished"); }, 60000);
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
            QVERIFY(run.stop(signum));
            QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
            // The process has gone: nothing else could still un-key the board.
            QCOMPARE(tx(), QStringLiteral("0"));
        }
        QVERIFY(sim(QStringLiteral("key release %1").arg(kPttKey)));
        if (source == "toggle")
            setPttMode(0);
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
            QVERIFY(run.stop(SIGTERM));
            QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
            QCOMPARE(tx(), QStringLiteral("0"));
        }
        QVERIFY(sim(QStringLiteral("key release %1").arg(kPttKey)));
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
        QTest::newRow("built-in PTT held, SIGTERM") << kr570() << "ptt" << int(SIGTERM);
        QTest::newRow("built-in PTT held, SIGINT") << kr570() << "ptt" << int(SIGINT);
        QTest::newRow("TOGGLE-mode PTT") << kr570() << "toggle" << int(SIGTERM);
        QTest::newRow("CAT") << kr570() << "cat" << int(SIGTERM);
    }
    void newerProgramUnkeysOnQuit() { keyThenQuit(); }

    void olderProgramUnkeysOnQuit_data()
    {
        addTransmitColumns();
        QTest::newRow("built-in PTT held, SIGTERM") << kr530() << "ptt" << int(SIGTERM);
        QTest::newRow("built-in PTT held, SIGINT") << kr530() << "ptt" << int(SIGINT);
        QTest::newRow("CAT") << kr530() << "cat" << int(SIGTERM);
        QTest::newRow("factory calibration") << kr530() << "calibration" << int(SIGTERM);
    }
    void olderProgramUnkeysOnQuit() { keyThenQuit(); }

    // A panel of each kind open, the built-in PTT held, then SIGTERM: the
    // program ends with status 0 and the board is un-keyed. Ctrl+1 is key 192
    // on both, Ctrl+2 is 193 on the newer and 198 on the older; F1..F5 are
    // 204, 205, 206, 210, 211.
    void newerProgramQuitsWithAPanelOpen_data()
    {
        addPanelColumns();
        QTest::newRow("memory list") << kr570() << QStringList{"192", "211"} << "VRadioChSetting";
        QTest::newRow("setting menu") << kr570() << QStringList{"192", "204"} << "VRadioSetting";
        QTest::newRow("system menu") << kr570() << QStringList{"192", "210"} << "VRadioSystemSetting";
        QTest::newRow("modem") << kr570() << QStringList{"193", "204"} << "DialogModem";
        QTest::newRow("SWR sweep") << kr570() << QStringList{"193", "205"} << "DialogSwrScanner";
        QTest::newRow("voice call") << kr570() << QStringList{"193", "206"} << "DialogVoiceCall";
        QTest::newRow("filter panel") << kr570() << QStringList{"200"} << "VRadioFilterSetting";
    }
    void newerProgramQuitsWithAPanelOpen() { openPanelThenQuit(); }

    void olderProgramQuitsWithAPanelOpen_data()
    {
        addPanelColumns();
        QTest::newRow("memory list") << kr530() << QStringList{"192", "211"} << "VRadioChSetting";
        QTest::newRow("setting menu") << kr530() << QStringList{"192", "204"} << "kr530::VRadioSetting";
        QTest::newRow("system menu") << kr530() << QStringList{"192", "210"} << "VRadioSystemSetting";
        QTest::newRow("modem") << kr530() << QStringList{"198", "204"} << "DialogModem";
        QTest::newRow("SWR sweep") << kr530() << QStringList{"198", "205"} << "kr530::DialogSwrScanner";
        QTest::newRow("voice call") << kr530() << QStringList{"198", "206"} << "DialogVoiceCall";
    }
    void olderProgramQuitsWithAPanelOpen() { openPanelThenQuit(); }
};

KR_TEST_MAIN_CORE(TestQuitReleasesTransmit)
#include "tst_quitreleasestransmit.moc"
