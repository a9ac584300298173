#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "krtest.h"
#include "messagecapture.h"
#include "xmworker.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using krtest::MessageCapture;

namespace {

// Zero bytes, which no wait takes for an answer, written into `fd` a few
// every millisecond from a thread of their own until destroyed.
class RefusedBytes
{
public:
    explicit RefusedBytes(int fd)
        : m_thread([this, fd] {
            const char zeros[4] = {};
            while (!m_stop.load()) {
                if (::write(fd, zeros, sizeof zeros) > 0)
                    m_sent.fetch_add(1);
                QThread::msleep(1);
            }
        })
    {
    }
    ~RefusedBytes()
    {
        m_stop.store(true);
        m_thread.join();
    }
    int writes() const { return m_sent.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// Lets the calling thread's sleeps last up to `ns` longer than asked, as
// they do on a loaded machine, until destroyed.
class SleepSlack
{
public:
    explicit SleepSlack(unsigned long ns)
        : m_previous(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        ::prctl(PR_SET_TIMERSLACK, ns, 0, 0, 0);
    }
    ~SleepSlack() { ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_previous > 0 ? m_previous : 0), 0, 0, 0); }

private:
    int m_previous;
};

} // namespace

// The older loader's exchange, the loader's replies written ahead into a
// socket pair: its greeting ('A' or 'a' after any wrong bytes, zeros taken
// for none) and the erase/program command answered by any non-zero byte;
// and how long the loader waits of both boards last.
class TestFwLoaderGreeting : public QObject
{
    Q_OBJECT

    int m_sv[2] = {-1, -1};

    void loaderSays(const QByteArray& bytes)
    {
        if (!bytes.isEmpty())
            QCOMPARE(::write(m_sv[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    QByteArray hostSent()
    {
        QByteArray out(64, '\0');
        const ssize_t n = ::read(m_sv[1], out.data(), size_t(out.size()));
        out.resize(n > 0 ? int(n) : 0);
        return out;
    }

private slots:
    void initTestCase()
    {
        MessageCapture::install();
        fwupgrade_timing_t t;
        t.greetingReads = 40;
        t.greetingRetryMs = 1;
        setFwUpgradeTiming(t);
    }

    void init()
    {
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, m_sv), 0);
        ::fcntl(m_sv[0], F_SETFL, ::fcntl(m_sv[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(m_sv[1], F_SETFL, ::fcntl(m_sv[1], F_GETFL) | O_NONBLOCK);
        MessageCapture::clear();
    }

    void cleanup()
    {
        ::close(m_sv[0]);
        ::close(m_sv[1]);
    }

    void greeting_data()
    {
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<bool>("greeted");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("last");
        QTest::newRow("'a' first") << QByteArray("a") << true << 0 << "start IAP ok";
        QTest::newRow("'A' first") << QByteArray("A") << true << 0 << "start IAP ok";
        QTest::newRow("zeros are no answer") << QByteArray("\0\0\0A", 4) << true << 0 << "start IAP ok";
        QTest::newRow("three wrong, then 'A'") << QByteArray("xy\x7f" "A") << true << 3 << "start IAP ok";
        QTest::newRow("silence") << QByteArray() << false << 0 << "IAP timeout";
        QTest::newRow("wrong, then silence") << QByteArray("q") << false << 1 << "IAP timeout";
        QTest::newRow("51 wrong") << QByteArray(51, 'z') + "A" << false << 51 << "wrong ack, 122";
        QTest::newRow("50 wrong, then 'A'") << QByteArray(50, 'z') + "A" << true << 50 << "start IAP ok";
    }
    void greeting()
    {
        QFETCH(QByteArray, replies);
        QFETCH(bool, greeted);
        QFETCH(int, wrong);
        QFETCH(QString, last);
        loaderSays(replies);
        QCOMPARE(fw_await_loader_greeting(m_sv[0]), greeted);
        QCOMPARE(MessageCapture::messages().filter(QStringLiteral("wrong ack,")).size(), wrong);
        QCOMPARE(MessageCapture::messages().last(), last);
        QCOMPARE(hostSent(), QByteArray());   // the host only listens
    }

    void waitsEndOnTheClock_data()
    {
        QTest::addColumn<int>("wait");
        QTest::newRow("command answer") << 0;
        QTest::newRow("older command answer") << 1;
        QTest::newRow("greeting") << 2;
    }
    // Each wait ends on the monotonic clock, not on a count of its reads or
    // pauses: with the program's own 1 ms pause, sleeps that last several
    // times longer (a loaded machine, here made so by the timer slack) and
    // refused bytes arriving all the while (each read at once by the next
    // read), the wait ends after its time and well before a count of its
    // pauses or its reads would. The upper bound is generous.
    void waitsEndOnTheClock()
    {
        QFETCH(int, wait);
        const int waitMs = 1500;
        const fwupgrade_timing_t before = fwUpgradeTiming();
        auto restore = qScopeGuard([before] { setFwUpgradeTiming(before); });
        fwupgrade_timing_t t;
        QCOMPARE(t.pollMs, 1);
        t.commandTries = 1;
        t.commandReads = waitMs;
        t.greetingTries = 1;
        t.greetingReads = waitMs;
        setFwUpgradeTiming(t);

        bool answered = true;
        qint64 tookMs = 0;
        int refused = 0;
        {
            RefusedBytes noise(m_sv[1]);
            SleepSlack slack(5 * 1000 * 1000);
            QElapsedTimer clock;
            clock.start();
            char got = 0;
            if (wait == 0)
                answered = send_cmd(m_sv[0], 'c', 'y');
            else if (wait == 1)
                answered = send_cmd(m_sv[0], 'r', &got, waitMs) != 0;
            else
                answered = fw_await_loader_greeting(m_sv[0]);
            tookMs = clock.elapsed();
            refused = noise.writes();
        }
        QVERIFY(!answered);
        QVERIFY(refused > 0);
        QVERIFY2(tookMs >= waitMs, qPrintable(QStringLiteral("ended after %1 ms").arg(tookMs)));
        QVERIFY2(tookMs < 2 * waitMs + 2000, qPrintable(QStringLiteral("ended after %1 ms").arg(tookMs)));
    }

    void command_data()
    {
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("result");
        QTest::addColumn<char>("answer");
        QTest::newRow("any byte") << QByteArray("\x01") << 10 << 1 << '\x01';
        QTest::newRow("zeros skipped") << QByteArray("\0\0g", 3) << 10 << 1 << 'g';
        QTest::newRow("none") << QByteArray() << 10 << 0 << '\0';
        QTest::newRow("zeros only") << QByteArray(20, '\0') << 10 << 0 << '\0';
        QTest::newRow("one attempt") << QByteArray("A") << 1 << 1 << 'A';
    }
    // The command byte goes out once; the first non-zero byte is the answer.
    void command()
    {
        QFETCH(QByteArray, replies);
        QFETCH(int, attempts);
        QFETCH(int, result);
        QFETCH(char, answer);
        loaderSays(replies);
        char got = 0;
        QCOMPARE(send_cmd(m_sv[0], 'r', &got, attempts), result);
        QCOMPARE(got, answer);
        QCOMPARE(hostSent(), QByteArray("r"));
    }
};

KR_TEST_MAIN_CORE(TestFwLoaderGreeting)
#include "tst_fwloadergreeting.moc"
