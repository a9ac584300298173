// The FT8 decoder with both workers in their threads: without a capture
// device the capture loop says so and waits, and deleting the decoder wakes
// it at once and joins both threads.
#include "krtest.h"

#include "ftxmodemworker.h"
#include "vftxmodem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>

#include <atomic>

namespace {

QMutex logLock;
QStringList logLines;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    QMutexLocker lock(&logLock);
    logLines.append(msg);
}

bool logged(const QString& text)
{
    QMutexLocker lock(&logLock);
    for (const QString& l : logLines)
        if (l.contains(text))
            return true;
    return false;
}

} // namespace

class TestVFTxModem : public QObject {
    Q_OBJECT

    QByteArray savedConfig;

private slots:
    void init()
    {
        QMutexLocker lock(&logLock);
        logLines.clear();
    }

    // No capture device at all: ALSA gets a configuration that is not there.
    void initTestCase()
    {
        savedConfig = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(krtest::sysroot() + "/etc/no-such-asound.conf"));
    }

    void cleanupTestCase()
    {
        qputenv("ALSA_CONFIG_PATH", savedConfig);
    }

    void missingDeviceStopsAtOnce()
    {
        // No such capture device: the opening fails and is logged.
        QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        auto* modem = new VFTxModem(nullptr);
        QCOMPARE(modem->objectName(), QString("FT8 Modem"));
        QVERIFY(modem->decoderWorker);
        QCOMPARE(modem->decoderWorker->objectName(), QString("FT8 Encoder/Decoder"));
        QVERIFY(krtest::waitFor([] { return logged("no pcm record device"); }, 30000));
        QVERIFY(logged("[ERR] cannot open device (mixcapture)"));

        // The capture loop waits up to 10 s for a device; a stop wakes it.
        QElapsedTimer t;
        t.start();
        delete modem;
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(logged("destroyed"));
        qInstallMessageHandler(previous);
    }

    // stop() ends both loops; the destructor then only joins: the decode
    // thread has finished, its worker is gone, and nothing reaches the
    // receivers of the decode lines afterwards.
    void stopThenDelete()
    {
        auto* modem = new VFTxModem(nullptr);
        QPointer<FTxModemWorker> worker(modem->decoderWorker);
        QThread* thread = worker->thread();
        QVERIFY(thread != QThread::currentThread());
        QVERIFY(krtest::waitFor([&] { return thread->isRunning(); }));
        std::atomic<int> finished{0};
        connect(thread, &QThread::finished, thread, [&] { ++finished; }, Qt::DirectConnection);
        QObject receiver;
        int afterDeletion = 0;
        bool deleted = false;
        connect(worker.data(), &FTxModemWorker::decodeMessage, &receiver, [&] { afterDeletion += deleted ? 1 : 0; });
        connect(modem, &VFTxModem::sig_decodeMessage, &receiver, [&] { afterDeletion += deleted ? 1 : 0; });

        modem->stop();
        delete modem;
        deleted = true;
        QCOMPARE(finished.load(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(worker.isNull());
        // Anything still queued would arrive now.
        QTest::qWait(300);
        QCOMPARE(afterDeletion, 0);
    }
};

KR_TEST_MAIN_CORE(TestVFTxModem)
#include "tst_vftxmodem.moc"
