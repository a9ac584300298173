#include "basecomm.h"
#include "basecommframer.h"
#include "krtest.h"
#include "vtransmitepoch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}

bool logged(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString& l : g_log)
        if (l.contains(text))
            return true;
    return false;
}
} // namespace

// The report link over a real pseudo-terminal standing in for the port.
class TestBaseComm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportsReachTheSlot();
    void badFramesAreNotDelivered();
    void silenceDropsAPartialFrame();
    void pauseDiscardsAndResumeDrains();
    void missingPortStillStops();
    void lostLineIsStillAwaited();
    void reportsAreStampedBeforeTheirFirstByte();
    void wholeReportReadAfterAChangeIsStampedBeforeIt();

private:
    void startLink(std::shared_ptr<const VTransmitEpoch> epoch = nullptr);
    void send(const QByteArray& bytes);
    static QByteArray frame(quint32 header, bool endFirst = false);
    QList<quint32> headers() const;

    int m_master = -1;
    int m_slave = -1;
    QThread* m_thread = nullptr;
    BaseComm* m_link = nullptr;
    // The reports as the link's thread sends them: the slot runs there (a
    // direct connection) and the test's thread reads them under the lock.
    mutable QMutex m_reportsLock;
    QList<basecomm_pack> m_reports;
    QMap<quint32, quint64> m_stamps;   // by header
    int reportCount() const;
    void record();
};

void TestBaseComm::initTestCase()
{
    qRegisterMetaType<basecomm_pack>("basecomm_pack");
    g_previous = qInstallMessageHandler(captureLog);
}

void TestBaseComm::init()
{
    QVERIFY(::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0);
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS1");
    QFile::remove(node);
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(m_master)), node));
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
}

void TestBaseComm::cleanup()
{
    if (m_link) {
        m_link->stop();
        m_thread->quit();
        QVERIFY(m_thread->wait(10000));
        delete m_thread;   // the link went with deleteLater on finished()
        m_reports.clear();
        m_stamps.clear();
        m_thread = nullptr;
        m_link = nullptr;
    }
    ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void TestBaseComm::startLink(std::shared_ptr<const VTransmitEpoch> epoch)
{
    m_thread = new QThread;
    m_link = new BaseComm;
    m_link->setTransmitEpoch(std::move(epoch));
    m_link->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_link, &BaseComm::start);
    connect(m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    record();
    m_thread->start();
    QVERIFY(krtest::waitFor([] { return logged(QStringLiteral("uart resume.")); }));
}

QByteArray TestBaseComm::frame(quint32 header, bool endFirst)
{
    basecomm_pack r;
    std::memset(&r, 0xC0, sizeof r);
    r.header = header;
    r.hmic_key = header * 3;
    return BaseCommFramer::encodeReport(&r, endFirst);
}

void TestBaseComm::send(const QByteArray& bytes)
{
    QCOMPARE(int(::write(m_master, bytes.constData(), size_t(bytes.size()))), bytes.size());
}

void TestBaseComm::record()
{
    connect(m_link, &BaseComm::sig_slaveReport, m_link, [this](const basecomm_pack& r, quint64 madeIn) {
        QMutexLocker lock(&m_reportsLock);
        m_reports << r;
        m_stamps.insert(r.header, madeIn);
    }, Qt::DirectConnection);
}

int TestBaseComm::reportCount() const
{
    QMutexLocker lock(&m_reportsLock);
    return m_reports.size();
}

QList<quint32> TestBaseComm::headers() const
{
    QList<quint32> h;
    QMutexLocker lock(&m_reportsLock);
    for (const basecomm_pack& r : m_reports) {
        h << r.header;
        if (r.hmic_key != r.header * 3)
            h << 0xDEADu;   // a report that is not the one sent
    }
    return h;
}

void TestBaseComm::reportsReachTheSlot()
{
    startLink();
    QVERIFY(m_link->portDescriptor() > 0);
    send(frame(1));
    send(frame(2, true) + frame(3, true));   // END-opened frames, two in one write
    QVERIFY(krtest::waitFor([this] { return reportCount() >= 3; }));
    QCOMPARE(headers(), (QList<quint32>{1, 2, 3}));
}

void TestBaseComm::badFramesAreNotDelivered()
{
    startLink();
    QByteArray bad = frame(10);
    bad[0] = char(bad[0] ^ 0x04);   // header 10 becomes 14: same length, CRC off
    send(bad);
    send(frame(11).mid(3));
    send(frame(12));
    QVERIFY(krtest::waitFor([this] { return reportCount() >= 1; }));
    QTest::qWait(100);
    QCOMPARE(headers(), (QList<quint32>{12}));
    QCOMPARE(int(m_link->counters().badCrc), 1);
    QVERIFY(logged(QStringLiteral("[ERR] CRC Failed")));
}

void TestBaseComm::silenceDropsAPartialFrame()
{
    startLink();
    send(frame(20).left(300));
    // The rest never comes; after the line has been quiet a while the next
    // frame stands alone instead of being glued to the stale half.
    QVERIFY(krtest::waitFor([this] { return m_link->counters().bytesDropped >= 300; }));
    send(frame(21));
    QVERIFY(krtest::waitFor([this] { return reportCount() >= 1; }));
    QCOMPARE(headers(), (QList<quint32>{21}));
    QCOMPARE(int(m_link->counters().badLength), 0);
}

void TestBaseComm::pauseDiscardsAndResumeDrains()
{
    startLink();
    send(frame(30));
    QVERIFY(krtest::waitFor([this] { return reportCount() >= 1; }));
    send(frame(31).left(200));   // half a frame, then the upgrade takes the port
    m_link->pause();
    QVERIFY(krtest::waitFor([] { return logged(QStringLiteral("uart suspend.")); }));
    send(frame(32) + frame(33));   // the boot loader's traffic: never a report
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    m_link->resume();
    QVERIFY(krtest::waitFor([] { return logged(QStringLiteral("uart resume.")); }));
    send(frame(34));
    QVERIFY(krtest::waitFor([this] { return reportCount() >= 2; }));
    QTest::qWait(100);
    QCOMPARE(headers(), (QList<quint32>{30, 34}));
}

void TestBaseComm::missingPortStillStops()
{
    QFile::remove(krtest::sysroot() + QStringLiteral("/dev/ttyS1"));
    m_thread = new QThread;
    m_link = new BaseComm;
    m_link->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_link, &BaseComm::start);
    connect(m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    record();
    m_thread->start();
    QVERIFY(krtest::waitFor([] { return logged(QStringLiteral("can't create uart")); }));
    QCOMPARE(m_link->portDescriptor(), -1);
    // A port that never opened is no line that went quiet.
    QVERIFY(!m_link->lineEverOpened());
    // cleanup() stops it and waits.
}

// The line hangs up (its far end gone): the link closes it and waits for
// it to come back, so the reports are still awaited.
void TestBaseComm::lostLineIsStillAwaited()
{
    startLink();
    QVERIFY(m_link->lineEverOpened());
    ::close(m_master);
    m_master = -1;
    QVERIFY2(krtest::waitFor([this] { return m_link->portDescriptor() < 0; }), "the link kept the hung-up line");
    QVERIFY(m_link->lineEverOpened());
}

// Each report carries a count of the program's transmit changes reached
// before its first byte came: one begun before a change is stamped before
// it, however late its end comes (the board made it keyed or un-keyed as it
// was then); one sent whole after a change is stamped with it, if not the
// first time then soon.
void TestBaseComm::reportsAreStampedBeforeTheirFirstByte()
{
    auto epoch = std::make_shared<VTransmitEpoch>();
    startLink(epoch);
    auto stampOf = [this](quint32 header, quint64* stamp) {
        QMutexLocker lock(&m_reportsLock);
        if (!m_stamps.contains(header))
            return false;
        *stamp = m_stamps.value(header);
        return true;
    };
    quint32 header = 40;
    bool split = false;
    for (int attempt = 0; attempt < 20 && !split; ++attempt) {
        const QByteArray report = frame(++header);
        const BaseCommFramer::Counters at = m_link->counters();
        send(report.left(200));
        // Without sleeping: the link drops a half frame after a short silence.
        QElapsedTimer t;
        t.start();
        while (m_link->counters().bytesIn < at.bytesIn + 200 && t.elapsed() < 60000)
            QThread::yieldCurrentThread();
        QVERIFY(m_link->counters().bytesIn >= at.bytesIn + 200);
        const quint64 before = epoch->current();
        epoch->advance();
        send(report.mid(200));
        quint64 stamp = 0;
        QVERIFY(krtest::waitFor([&] {
            return stampOf(header, &stamp) || m_link->counters().bytesDropped >= at.bytesDropped + 200;
        }));
        // This thread stood still long enough for the link to drop the half:
        // again.
        if (!stampOf(header, &stamp))
            continue;
        QVERIFY2(stamp <= before, "a report begun before the change was stamped with it");
        split = true;
    }
    QVERIFY2(split, "no report was ever split around a change");
    const quint64 now = epoch->current();
    quint64 stamp = 0;
    QVERIFY2(krtest::waitFor([&] {
        send(frame(++header));
        return krtest::waitFor([&] { return stampOf(header, &stamp); }) && stamp == now;
    }), "a report sent after the change was never stamped with it");
}

// A report the board made whole before a change, which the link reads only
// after it: stamped before the change, though the read that brings its
// first byte comes after it (the read before that one did not find it).
void TestBaseComm::wholeReportReadAfterAChangeIsStampedBeforeIt()
{
    auto epoch = std::make_shared<VTransmitEpoch>();
    startLink(epoch);
    const auto waiting = [this] {
        int bytes = 0;
        return ::ioctl(m_slave, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    quint32 header = 80;
    int readAfter = 0;
    for (int attempt = 0; attempt < 50 && readAfter < 3; ++attempt) {
        const QByteArray report = frame(++header);
        const quint64 inBefore = m_link->counters().bytesIn;
        send(report);
        // The pseudo-terminal hands the bytes on a little later: readable
        // (or read) before the change, so the board had made the report.
        QElapsedTimer t;
        t.start();
        while (waiting() < report.size() && m_link->counters().bytesIn < inBefore + quint64(report.size())
               && t.elapsed() < krtest::scaledMs(60000))
            QThread::yieldCurrentThread();
        const quint64 before = epoch->current();
        epoch->advance();
        // Still there after the change: the link's read of it comes later.
        if (waiting() >= report.size())
            ++readAfter;
        quint64 stamp = 0;
        QVERIFY2(krtest::waitFor([&] {
                     QMutexLocker lock(&m_reportsLock);
                     stamp = m_stamps.value(header, VTransmitEpoch::MadeNow);
                     return m_stamps.contains(header);
                 }, 30000),
                 "the report never came");
        QVERIFY2(stamp <= before, qPrintable(QStringLiteral("a report made before change %1 was stamped %2")
                                                 .arg(before + 1)
                                                 .arg(stamp)));
    }
    QVERIFY2(readAfter >= 3, "the link read each report before the change");
}

KR_TEST_MAIN_CORE(TestBaseComm)
#include "tst_basecomm.moc"
