// The remote server's CI-V listener on a free port of 127.0.0.1: each
// datagram logged with its size and sender, and stop() from another thread
// ending the loop within a pass.
#include "udppeer.h"
#include "vudpciv.h"

#include <QThread>

#include <memory>

using namespace udptest;

class TestVUdpCiv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void logsDatagramsAndStops();
    void bindFailureIsLogged();
};

void TestVUdpCiv::logsDatagramsAndStops()
{
    LogCapture::clear();
    auto* civ = new VUdpCiv(nullptr, 0, QHostAddress::LocalHost);
    const quint16 port = civ->localPort();
    QVERIFY(port != 0);
    // The thread ends when doWork returns.
    std::unique_ptr<QThread> thread(QThread::create([civ] { civ->doWork(); }));
    civ->moveToThread(thread.get());
    thread->start();

    Peer client;
    QVERIFY(client.bind());
    client.target = port;
    client.send(QByteArray::fromHex("fefea4e003fd"));
    client.send(QByteArray(300, 'x'));
    const QString first = QStringLiteral("UDP CIV: 6 127.0.0.1 %1").arg(client.port());
    const QString second = QStringLiteral("UDP CIV: 300 127.0.0.1 %1").arg(client.port());
    QVERIFY2(krtest::waitFor([&] { return LogCapture::count(second) == 1; }, 20000),
             qPrintable(LogCapture::texts().join('\n')));
    QCOMPARE(LogCapture::count(first), 1);
    QCOMPARE(LogCapture::find(first), QStringLiteral("default: ") + first);

    // stop() comes from this thread while the loop sleeps in its pass.
    civ->stop();
    QVERIFY(thread->wait(20000));
    delete civ;
}

void TestVUdpCiv::bindFailureIsLogged()
{
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LogCapture::clear();
    VUdpCiv civ(nullptr, taken.localPort(), QHostAddress::LocalHost);
    QVERIFY(LogCapture::count(QStringLiteral("UDP CIV: cannot bind port")) == 1);
    civ.stop();
    civ.doWork();   // returns at once
}

KR_TEST_MAIN_CORE(TestVUdpCiv)
#include "tst_vudpciv.moc"
