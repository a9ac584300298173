// A serial line that goes away and comes back at the same node, as the
// report lines and the wired CAT port see it: the loss closes the line's one
// descriptor and is logged once, the attempts while the node is missing are
// silent and one period apart, and the line at the node made again is read.
// The reader's passes are the test's calls, so nothing here waits on time
// but a read that must not block, which is given a deadline. Destroying the
// keeper closes its line.
#include "krtest.h"
#include "messagecapture.h"
#include "openlines.h"
#include "seriallinekeeper.h"
#include "uart.h"
#include "vlogcategories.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal of the test's own whose line is linked at a node path,
// as the simulator offers the board's ports. Closing the master hangs the
// line up for whoever holds it.
struct TestLine
{
    int master = -1;
    QString line;

    bool open(const QString& node)
    {
        struct termios tio;
        std::memset(&tio, 0, sizeof tio);
        ::cfmakeraw(&tio);   // VMIN 1: a reader must set the line up itself
        int slave = -1;
        char name[128] = {0};
        if (::openpty(&master, &slave, name, &tio, nullptr) != 0)
            return false;
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        line = QString::fromLocal8Bit(name);
        ::unlink(node.toLocal8Bit().constData());
        return ::symlink(name, node.toLocal8Bit().constData()) == 0;
    }
    void hangUp(const QString& node)
    {
        ::unlink(node.toLocal8Bit().constData());
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    bool send(const QByteArray& bytes) const
    {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    ~TestLine()
    {
        if (master >= 0)
            ::close(master);
    }
};

int lossLines()
{
    return krtest::MessageCapture::messages().filter(QStringLiteral("test line lost (")).size();
}

} // namespace

class TestSerialLineKeeper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lostLineIsClosedAndReopened_data();
    void lostLineIsClosedAndReopened();
    void quietLineStaysOpen();
    void destroyedKeeperClosesItsLine_data();
    void destroyedKeeperClosesItsLine();
    void lineMissingAtStartOpensWhenItComes();

private:
    // Reads until `count` bytes came, at most `passes` passes.
    QByteArray readPasses(int passes, int count);

    static constexpr int kRetry = 4;
    QString m_node;
    uart_t* m_uart = nullptr;
    int m_attempts = 0;
    std::unique_ptr<SerialLineKeeper> m_keeper;
};

void TestSerialLineKeeper::initTestCase()
{
    krtest::MessageCapture::install();
    m_node = krtest::sysroot() + QStringLiteral("/dev/ttyS7");
    QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
}

void TestSerialLineKeeper::cleanupTestCase()
{
    krtest::MessageCapture::uninstall();
}

void TestSerialLineKeeper::init()
{
    krtest::MessageCapture::clear();
    // The report lines' calls: the port record's open and close.
    m_uart = uart_create("/dev/ttyS7", B1152000);
    m_attempts = 0;
    m_keeper.reset(new SerialLineKeeper("test line", logSerial,
                                        {[this] {
                                             ++m_attempts;
                                             return uart_open(m_uart);
                                         },
                                         [this](int) { uart_close(m_uart); }},
                                        kRetry));
}

void TestSerialLineKeeper::cleanup()
{
    m_keeper.reset();
    uart_destroy(m_uart);
    m_uart = nullptr;
    ::unlink(m_node.toLocal8Bit().constData());
}

QByteArray TestSerialLineKeeper::readPasses(int passes, int count)
{
    QByteArray got;
    char buf[64];
    for (int i = 0; i < passes && got.size() < count; ++i) {
        const ssize_t n = m_keeper->read(buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
    }
    return got;
}

void TestSerialLineKeeper::lostLineIsClosedAndReopened_data()
{
    QTest::addColumn<int>("missingPeriods");
    QTest::newRow("back before the first attempt") << 0;
    QTest::newRow("missing for three attempts") << 3;
}

void TestSerialLineKeeper::lostLineIsClosedAndReopened()
{
    QFETCH(int, missingPeriods);
    auto line = std::make_unique<TestLine>();
    QVERIFY(line->open(m_node));
    QVERIFY(m_keeper->open() >= 0);
    QCOMPARE(krtest::descriptorsOn(line->line), 1);

    for (int episode = 1; episode <= 2; ++episode) {
        QVERIFY(line->send("abc"));
        QCOMPARE(readPasses(10, 3), QByteArray("abc"));

        const QString lostLine = line->line;
        line->hangUp(m_node);
        QCOMPARE(readPasses(1, 1), QByteArray());
        QVERIFY(!m_keeper->isOpen());
        QCOMPARE(lossLines(), episode);
        QCOMPARE(krtest::descriptorsOn(lostLine), 0);

        // One attempt a period while the node is missing, none logged.
        const int attemptsBefore = m_attempts;
        readPasses(missingPeriods * kRetry, 1);
        QCOMPARE(m_attempts - attemptsBefore, missingPeriods);
        QVERIFY(!m_keeper->isOpen());
        QCOMPARE(lossLines(), episode);

        line = std::make_unique<TestLine>();
        QVERIFY(line->open(m_node));
        readPasses(kRetry, 1);
        QVERIFY(m_keeper->isOpen());
        QCOMPARE(m_keeper->fd(), m_uart->fd.load());
        QCOMPARE(krtest::descriptorsOn(line->line), 1);
        // The new line is set raw again: its reads return at once.
        struct termios tio;
        QCOMPARE(::tcgetattr(m_keeper->fd(), &tio), 0);
        QCOMPARE(int(tio.c_cc[VMIN]), 0);
        QCOMPARE(tio.c_lflag & tcflag_t(ICANON | ECHO), tcflag_t(0));
    }
    QVERIFY(line->send("xyz"));
    QCOMPARE(readPasses(10, 3), QByteArray("xyz"));
    QCOMPARE(lossLines(), 2);
    QVERIFY(m_keeper->everOpened());
}

void TestSerialLineKeeper::quietLineStaysOpen()
{
    TestLine line;
    QVERIFY(line.open(m_node));
    QVERIFY(m_keeper->open() >= 0);
    // The passes run in a thread of their own: a read that blocks on the
    // quiet line (one not set up raw) fails here, and the hang-up frees it.
    std::atomic<bool> passed{false};
    QByteArray got;
    std::thread reader([&] {
        got = readPasses(20 * kRetry, 1);
        passed.store(true);
    });
    const bool returned = krtest::waitFor([&] { return passed.load(); }, 60000);
    if (!returned)
        line.hangUp(m_node);
    reader.join();
    QVERIFY2(returned, "the reads of a quiet line return at once (one still blocked after 60 s)");
    QCOMPARE(got, QByteArray());
    QVERIFY(m_keeper->isOpen());
    QCOMPARE(m_attempts, 1);
    QCOMPARE(lossLines(), 0);
    m_keeper->close();
    QCOMPARE(krtest::descriptorsOn(line.line), 0);
    QCOMPARE(m_uart->fd.load(), -1);
}

// The keeper owns its line: destroying it closes the line through the
// owner's call, whether the line is open as first opened or reopened after
// a loss.
void TestSerialLineKeeper::destroyedKeeperClosesItsLine_data()
{
    QTest::addColumn<bool>("afterLoss");
    QTest::newRow("first opened") << false;
    QTest::newRow("reopened after a loss") << true;
}

void TestSerialLineKeeper::destroyedKeeperClosesItsLine()
{
    QFETCH(bool, afterLoss);
    auto line = std::make_unique<TestLine>();
    QVERIFY(line->open(m_node));
    QVERIFY(m_keeper->open() >= 0);
    if (afterLoss) {
        line->hangUp(m_node);
        readPasses(1, 1);
        QVERIFY(!m_keeper->isOpen());
        line = std::make_unique<TestLine>();
        QVERIFY(line->open(m_node));
        readPasses(kRetry, 1);
        QVERIFY(m_keeper->isOpen());
    }
    QCOMPARE(krtest::descriptorsOn(line->line), 1);
    m_keeper.reset();
    QCOMPARE(krtest::descriptorsOn(line->line), 0);
    QCOMPARE(m_uart->fd.load(), -1);
}

void TestSerialLineKeeper::lineMissingAtStartOpensWhenItComes()
{
    QVERIFY(m_keeper->open() < 0);
    QVERIFY(!m_keeper->everOpened());
    readPasses(2 * kRetry, 1);
    QCOMPARE(m_attempts, 3);
    TestLine line;
    QVERIFY(line.open(m_node));
    readPasses(kRetry, 1);
    QVERIFY(m_keeper->isOpen());
    QVERIFY(line.send("q"));
    QCOMPARE(readPasses(10, 1), QByteArray("q"));
    // Nothing was lost: nothing logged.
    QCOMPARE(lossLines(), 0);
}

KR_TEST_MAIN_CORE(TestSerialLineKeeper)
#include "tst_seriallinekeeper.moc"
