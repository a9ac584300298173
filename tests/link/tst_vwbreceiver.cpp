#include "krtest.h"
#include "threadspy.h"
#include "vwbreceiver.h"
#include "vwbreceivercomm.h"

#include <QFile>
#include <QMutex>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

// A wide-band receiver module on a pseudo-terminal linked at a "ttyACM" node
// of the test sysroot: answers "OK" to every AT line, or "ERROR" to chosen
// commands, or nothing at all once told to go silent.
class ModuleStandIn
{
public:
    // `errorLine`: the one line answered with an error. Given here, before
    // the module's thread starts: that thread reads it without a lock.
    explicit ModuleStandIn(const QString& node, const QByteArray& errorLine = {})
        : errorFor(errorLine), m_node(krtest::sysroot() + "/dev/" + node)
    {
        int slave = -1;
        char name[256] = {};
        QVERIFY(::openpty(&m_master, &slave, name, nullptr, nullptr) == 0);
        ::close(slave);   // the link opens the slave by name
        QFile::remove(m_node);
        QVERIFY(QFile::link(QString::fromLocal8Bit(name), m_node));
        m_thread = std::thread([this] { run(); });
    }
    ~ModuleStandIn()
    {
        m_quit = true;
        m_thread.join();
        ::close(m_master);
        QFile::remove(m_node);
    }

    QStringList lines()
    {
        QMutexLocker l(&m_mutex);
        return m_lines;
    }
    void clearLines()
    {
        QMutexLocker l(&m_mutex);
        m_lines.clear();
    }
    std::atomic<bool> silent { false };
    const QByteArray errorFor;

private:
    void run()
    {
        QByteArray buf;
        while (!m_quit) {
            pollfd pfd { m_master, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN))
                continue;
            char tmp[256];
            const ssize_t n = ::read(m_master, tmp, sizeof tmp);
            if (n <= 0)
                continue;
            buf.append(tmp, int(n));
            int eol;
            while ((eol = buf.indexOf("\r\n")) >= 0) {
                const QByteArray line = buf.left(eol);
                buf.remove(0, eol + 2);
                {
                    QMutexLocker l(&m_mutex);
                    m_lines << QString::fromLatin1(line);
                }
                if (silent)
                    continue;
                const QByteArray reply = (!errorFor.isEmpty() && line == errorFor) ? "ERROR\r\n" : "OK\r\n";
                (void)::write(m_master, reply.constData(), size_t(reply.size()));
            }
        }
    }

    QString m_node;
    int m_master = -1;
    std::atomic<bool> m_quit { false };
    std::thread m_thread;
    QMutex m_mutex;
    QStringList m_lines;
};

// Qt's serial port locks a device by its base name host-wide, so parallel
// test runs each use a name of their own.
QString nodeName() { return QStringLiteral("ttyACM%1").arg(::getpid()); }

const QStringList kInit = { "AT+INIT", "AT+LNAGAIN=15", "AT+VGAGAIN=0", "AT+MIXERGAIN=0", "AT+LNAAGCENA=1",
                            "AT+MIXERAGCENA=1", "AT+FREQ=97100000", "AT+BYPASS=1" };

} // namespace

class TestVWBReceiver : public QObject
{
    Q_OBJECT
private slots:
    void findsInitialisesAndPassesCommands()
    {
        ModuleStandIn module(nodeName());
        // Posted before the module is online: kept and sent after the set-up.
        VWBReceiver rx;
        rx.comm->postAtCommand("AT+FREQ=145000000\r\n");
        krtest::ThreadSpy state(rx.comm, &VWBReceiverComm::receiverStateChanged);

        QVERIFY(krtest::waitFor([&] { return state.count() >= 1; }, 30000));
        QCOMPARE(state.at(0).at(0).toInt(), int(VWBReceiverComm::ReceiverOnLine));
        QVERIFY(krtest::waitFor([&] { return module.lines().size() >= kInit.size() + 1; }, 10000));
        QCOMPARE(module.lines().mid(0, kInit.size()), kInit);
        QCOMPARE(module.lines().at(kInit.size()), QString("AT+FREQ=145000000"));

        // Nothing posted: the keep-alive goes out about once a second.
        module.clearLines();
        QVERIFY(krtest::waitFor([&] { return module.lines().contains("AT+AYT"); }, 10000));

        // Commands posted while online go out in order.
        module.clearLines();
        rx.comm->postAtCommand("AT+BYPASS=0\r\n");
        rx.comm->postAtCommand("AT+FREQ=430000000\r\n");
        QVERIFY(krtest::waitFor([&] { return module.lines().contains("AT+FREQ=430000000"); }, 10000));
        QStringList sent = module.lines();
        sent.removeAll("AT+AYT");
        QCOMPARE(sent, QStringList({ "AT+BYPASS=0", "AT+FREQ=430000000" }));
        QCOMPARE(state.count(), 1);
    }

    void refusedCommandKeepsTheLinkOnline()
    {
        ModuleStandIn module(nodeName(), "AT+FREQ=1");
        VWBReceiver rx;
        krtest::ThreadSpy state(rx.comm, &VWBReceiverComm::receiverStateChanged);
        QVERIFY(krtest::waitFor([&] { return state.count() >= 1; }, 30000));
        rx.comm->postAtCommand("AT+FREQ=1\r\n");
        rx.comm->postAtCommand("AT+BYPASS=0\r\n");
        QVERIFY(krtest::waitFor([&] { return module.lines().contains("AT+BYPASS=0"); }, 10000));
        // One try and three more, then the next command.
        QCOMPARE(module.lines().count("AT+FREQ=1"), 4);
        QCOMPARE(state.count(), 1);
    }

    void silentModuleGoesOffline()
    {
        ModuleStandIn module(nodeName());
        VWBReceiver rx;
        rx.lastFrequency = 14074000;
        krtest::ThreadSpy state(rx.comm, &VWBReceiverComm::receiverStateChanged);
        QVERIFY(krtest::waitFor([&] { return state.count() >= 1; }, 30000));
        QCOMPARE(rx.lastFrequency, qint64(14074000));

        module.silent = true;
        QVERIFY(krtest::waitFor([&] { return state.count() >= 2; }, 60000));
        QCOMPARE(state.at(1).at(0).toInt(), int(VWBReceiverComm::ReceiverOffLine));
        // Offline: the next frequency post must go out even if unchanged.
        QVERIFY(krtest::waitFor([&] { return rx.lastFrequency == 0; }, 5000));
    }
};

KR_TEST_MAIN_CORE(TestVWBReceiver)
#include "tst_vwbreceiver.moc"
