// Hamlib's rigctl, a real CAT program, against the main window and the
// simulated board: it opens the simulator's outside serial end (ext/civ)
// as it would the radio's CI-V port and sets and reads frequency, mode,
// transmit, meters and split. The radio answers NG to what it cannot do
// (rigctl's power-status request among them), so every call is answered at
// once instead of after rigctl's time-outs.
#include "mainwidgettest.h"
#include "simharness.h"
#include "../cat/civpeer.h"

#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <thread>

using namespace mwtest;

// The tests share one board and one window, so a frequency, mode or split left by one is still
// there for the next. Results are checked from two sides: what rigctl prints, and what the board
// or the window's parameters hold.
class TestRigctlSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    QString m_rigctl;

    // One rigctl call with the given commands; its standard output lines.
    // The window keeps running meanwhile.
    QStringList rigctl(const QStringList& commands, bool* ok)
    {
        QProcess p;
        p.setProgram(m_rigctl);
        p.setArguments(QStringList{"-m", "3085", "-r", krtest::sysroot() + "/ext/civ", "-s", "19200",
                                   "-C", "timeout=3000", "-C", "retry=1"}
                       + commands);
        // Only the start is waited for with a blocking call. The rest goes through
        // krtest::waitFor, because the window that has to answer rigctl lives in this same
        // process; a call still running after the limit is killed when p is destroyed.
        p.start();
        *ok = p.waitForStarted(10000)
            && krtest::waitFor([&] { return p.state() == QProcess::NotRunning; }, 120000)
            && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!*ok)
            qWarning() << "rigctl" << commands << "failed:" << p.readAllStandardError().right(2000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Polls, because a setting may reach the board some time after rigctl has had its answer;
    // false after 30 seconds without the value.
    bool boardHas(const QString& field, const QString& value)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, 30000);
    }

private slots:
    void initTestCase()
    {
        m_rigctl = QStandardPaths::findExecutable("rigctl");
        QVERIFY2(!m_rigctl.isEmpty(), "rigctl is missing: install libhamlib-utils (scripts/packages.txt)");
        QVERIFY(m_sim.start());
        // Seeded before the window is built. 7099000 is set by no test, so finding it on the board
        // shows that the window has sent its stored values.
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("wparam", "sple", 0);
            s.setParamItem("vfoa", "freq", 7099000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14074000);
        });
        w = std::make_unique<MainWidget>();
        QVERIFY(boardHas("vfoa:freq", "7099000"));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    void frequencyAndMode()
    {
        bool ok = false;
        const QStringList out = rigctl({"F", "7074000", "f", "M", "LSB", "0", "m"}, &ok);
        QVERIFY(ok);
        QCOMPARE(out.value(0), QString("7074000"));
        QCOMPARE(out.value(1), QString("LSB"));
        QVERIFY(boardHas("vfoa:freq", "7074000"));
        QCOMPARE(w->paramAdmin->vfoFront("mode").value.toInt(), 0);

        // A new rigctl process knows nothing of the last one, so the 7074000 it reads comes from
        // the radio.
        const QStringList back = rigctl({"M", "USB", "0", "f", "m"}, &ok);
        QVERIFY(ok);
        QCOMPARE(back.value(0), QString("7074000"));
        QCOMPARE(back.value(1), QString("USB"));
        QCOMPARE(w->paramAdmin->vfoFront("mode").value.toInt(), 2);
    }

    void transmitOnAndOff()
    {
        bool ok = false;
        QStringList out = rigctl({"T", "1", "t"}, &ok);
        QVERIFY(ok);
        QVERIFY(boardHas("tx", "1"));
        out = rigctl({"T", "0"}, &ok);
        QVERIFY(ok);
        QVERIFY(boardHas("tx", "0"));
        out = rigctl({"t"}, &ok);
        QVERIFY(ok);
        // The window may learn of the un-keying later than the board, so rigctl's reply is
        // compared only after txState has dropped to 0.
        QVERIFY(krtest::waitFor([&] { return w->paramAdmin->txState.load() == 0; }));
        out = rigctl({"t"}, &ok);
        QVERIFY(ok);
        QCOMPARE(out.value(0), QString("0"));
    }

    void meters()
    {
        bool ok = false;
        const QStringList out = rigctl({"l", "STRENGTH", "l", "SWR", "l", "RFPOWER_METER"}, &ok);
        QVERIFY(ok);
        QCOMPARE(out.size(), 3);
        bool num = false;
        const int strength = out[0].toInt(&num);
        // num is needed because a failed conversion gives 0, which lies within -54 to 60 and would
        // pass.
        QVERIFY2(num && strength >= -54 && strength <= 60, qPrintable(out[0]));
        const double swr = out[1].toDouble(&num);
        QVERIFY2(num && swr >= 1.0, qPrintable(out[1]));
        const double power = out[2].toDouble(&num);
        QVERIFY2(num && power >= 0.0 && power <= 1.0, qPrintable(out[2]));
    }

    void split()
    {
        bool ok = false;
        QStringList out = rigctl({"S", "1", "VFOB", "s"}, &ok);
        QVERIFY(ok);
        QCOMPARE(out.value(0), QString("1"));
        QCOMPARE(w->paramAdmin->paramItem("wparam", "sple").value.toInt(), 1);
        out = rigctl({"S", "0", "VFOA", "s"}, &ok);
        QVERIFY(ok);
        QCOMPARE(out.value(0), QString("0"));
        QCOMPARE(w->paramAdmin->paramItem("wparam", "sple").value.toInt(), 0);
    }

    // Line noise on the Bluetooth serial port does not reach the wired
    // port's requests: each port has its own parser.
    void everyCallAnsweredUnderBluetoothGarbage()
    {
        CivPeer bt;
        QVERIFY(bt.openNode(krtest::sysroot() + "/ext/bt"));
        std::atomic<bool> done{false};
        // Runs in its own thread because rigctl() occupies this one. bt belongs to that thread
        // until the join, and done is atomic because both threads use it.
        std::thread noise([&] {
            quint32 seed = 88172645u;
            while (!done.load()) {
                bt.write(civGarbage(seed, 32));
                bt.drain();
                QThread::msleep(10);
            }
        });
        // Failures are counted, not asserted: a QVERIFY in the loop would return with the thread
        // still joinable, and its destructor would then end the whole program.
        int failed = 0;
        const char* const freqs[] = {"7074000", "14074000", "3573000", "21074000"};
        for (int i = 0; i < 12; ++i) {
            bool ok = false;
            // Neighbouring calls ask for different frequencies, so a reply left over from the call
            // before shows up.
            const QString hz = QLatin1String(freqs[i % 4]);
            const QStringList out = rigctl({"F", hz, "f", "m"}, &ok);
            if (!ok || out.value(0) != hz || out.value(1).isEmpty()) {
                qWarning() << "rigctl under garbage:" << ok << out;
                ++failed;
            }
        }
        done = true;
        noise.join();
        QCOMPARE(failed, 0);
    }
};

KR_TEST_MAIN_GUI(TestRigctlSim)
#include "tst_rigctl_sim.moc"
