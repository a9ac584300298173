// Hamlib's rigctl, a real CAT program, against the main window and the
// simulated board: it opens the simulator's outside serial end (ext/civ)
// as it would the radio's CI-V port and sets and reads frequency, mode,
// transmit, meters and split. The radio answers NG to what it cannot do
// (rigctl's power-status request among them), so every call is answered at
// once instead of after rigctl's time-outs.
#include "childprocess.h"
#include "civdevice.h"
#include "mainwidgettest.h"
#include "simharness.h"
#include "../cat/civpeer.h"

#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <termios.h>

using namespace mwtest;

namespace {

// Writes chunks of line noise into the simulator's outside Bluetooth end
// from a thread of its own, about the line's rate, until destroyed.
class BluetoothNoise
{
public:
    explicit BluetoothNoise(std::function<QByteArray()> chunk)
    {
        if (!m_bt.openNode(krtest::sysroot() + "/ext/bt"))
            return;
        m_thread = std::thread([this, chunk] {
            while (!m_done.load()) {
                m_bt.write(chunk());
                m_bt.drain();
                QThread::msleep(10);
            }
        });
    }
    ~BluetoothNoise() { stop(); }
    bool running() const { return m_thread.joinable(); }
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    CivPeer m_bt;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

class TestRigctlSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    QString m_rigctl;

    // One rigctl call with the given commands; its standard output lines.
    // The window keeps running meanwhile.
    QStringList rigctl(const QStringList& commands, bool* ok, QString* errors = nullptr)
    {
        krtest::ChildProcess p;
        p.setProgram(m_rigctl);
        p.setArguments(QStringList{"-m", "3085", "-r", krtest::sysroot() + "/ext/civ", "-s", "19200",
                                   "-C", "timeout=3000", "-C", "retry=1"}
                       + commands);
        p.start();
        *ok = p.waitForStarted(10000)
            && krtest::waitFor([&] { return p.state() == QProcess::NotRunning; }, 120000)
            && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString stderrText = QString::fromLocal8Bit(p.readAllStandardError());
        if (!*ok)
            qWarning() << "rigctl" << commands << "failed:" << stderrText.right(2000);
        if (errors)
            *errors = stderrText;
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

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
        quint32 seed = 88172645u;
        BluetoothNoise noise([&seed] { return civGarbage(seed, 32); });
        QVERIFY(noise.running());
        int failed = 0;
        const char* const freqs[] = {"7074000", "14074000", "3573000", "21074000"};
        for (int i = 0; i < 12; ++i) {
            bool ok = false;
            const QString hz = QLatin1String(freqs[i % 4]);
            const QStringList out = rigctl({"F", hz, "f", "m"}, &ok);
            if (!ok || out.value(0) != hz || out.value(1).isEmpty()) {
                qWarning() << "rigctl under garbage:" << ok << out;
                ++failed;
            }
        }
        QCOMPARE(failed, 0);
    }

    // The simulator's wired port goes away and comes back (as a serial
    // adapter unplugged and plugged in again): the program opens it again
    // by itself and rigctl is answered as before.
    void wiredPortComesBackAfterItsNodeWentAway()
    {
        bool ok = false;
        rigctl({"F", "7074000", "f"}, &ok);
        QVERIFY(ok);
        QCOMPARE(m_sim.command("node remove ttyS2"), QString("OK removed"));
        QTest::qWait(300);
        QCOMPARE(m_sim.command("node create ttyS2"), QString("OK created"));
        QStringList out;
        QVERIFY(krtest::waitFor([&] {
            out = rigctl({"F", "14074000", "f"}, &ok);
            return ok;
        }, 120000));
        QCOMPARE(out.value(0), QString("14074000"));
        QVERIFY(boardHas("vfoa:freq", "14074000"));
    }

    // Random bytes on the Bluetooth port, heavy in preambles, ends and the
    // controllers' addresses, so they hold frames that reach the command
    // handlers and are refused there: none of those refusals reaches the
    // wired port, where every rigctl call is answered. A chunk holding a
    // request the radio would carry out is drawn again (its answer goes to
    // both ports, as on a shared bus, and it could retune the radio): a
    // server of the test's own, parsing each chunk as the program will from
    // the same state, tells them apart. Each chunk ends with an empty frame,
    // so both parsers are back in their first state after it.
    void everyCallSucceedsUnderRandomBluetoothBytes()
    {
        struct Screen
        {
            std::unique_ptr<VParamAdmin> store;
            std::unique_ptr<CivDevice> server;
        };
        // Made, used and deleted in the noise thread alone.
        auto screen = std::make_shared<Screen>();
        quint32 seed = 2891336453u;
        std::atomic<int> drawnAgain{0};
        std::atomic<int> refusals{0};
        BluetoothNoise noise([&seed, &drawnAgain, &refusals, screen] {
            if (!screen->server) {
                screen->store.reset(new VParamAdmin(krtest::sysroot() + "/app/vparam_noise.db",
                                                    VParamAdmin::defaultTablePath()));
                screen->server.reset(new CivDevice);
                screen->server->setParams(screen->store.get(), QString(), B19200);
            }
            // Besides the framing bytes and addresses, command bytes whose
            // handlers check their data, so most frames are refused there.
            static const char biased[] = {'\xFE', '\xFE', '\xFE', '\xFD', '\xFD', '\xE0', '\xE1', '\xA4',
                                          '\x05', '\x11', '\x14', '\x16', '\x1A', '\x21', '\x25', '\x26'};
            for (;;) {
                QByteArray chunk(64, '\0');
                for (char& c : chunk) {
                    seed ^= seed << 13;
                    seed ^= seed >> 17;
                    seed ^= seed << 5;
                    c = (seed & 3) ? biased[(seed >> 8) % sizeof biased] : char(seed >> 16);
                }
                chunk += QByteArray::fromHex("FEFEFD");
                const QByteArray replies = screen->server->processInput(chunk, CivDevice::BluetoothPort);
                const int refused = replies.count(QByteArray::fromHex("A4FAFD"));
                if (replies.size() == refused * 6) {
                    refusals += refused;
                    return chunk;
                }
                ++drawnAgain;
            }
        });
        QVERIFY(noise.running());
        int failed = 0;
        for (int i = 0; i < 100; ++i) {
            bool ok = false;
            QString errors;
            const QStringList out = rigctl({"F", "7074000", "f"}, &ok, &errors);
            bool number = false;
            out.value(0).toLongLong(&number);
            if (!ok || !number || out.size() != 1) {
                qWarning() << "rigctl under random bytes:" << ok << out << errors.right(1500);
                ++failed;
            }
        }
        screen.reset();
        noise.stop();
        qDebug() << drawnAgain.load() << "chunks with a request the radio carries out were drawn again;"
                 << refusals.load() << "refusals sent";
        QCOMPARE(failed, 0);
    }
};

KR_TEST_MAIN_GUI(TestRigctlSim)
#include "tst_rigctl_sim.moc"
