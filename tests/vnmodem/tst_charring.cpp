/*
 * Checks a fixed-size character ring that refuses new characters when full and hands the others
 * back in order. One test goes through the output paths of the RTTY and CW demodulators, one uses
 * a ring of 3 directly, and one runs a writer thread against a reader.
 */
#include "charring.h"
#include "krtest.h"
#include "rtty_dem.h"
#include "vmodem_cw.h"

#include <thread>

class TstCharRing : public QObject
{
    Q_OBJECT
private slots:
    void fullRingDropsNew_data();
    void fullRingDropsNew();
    void wrapsAround();
    void oneWriterOneReader();
};

void TstCharRing::fullRingDropsNew_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("capacity");
    QTest::newRow("RTTY") << "rtty" << 200;
    QTest::newRow("CW") << "cw" << 100;
}

void TstCharRing::fullRingDropsNew()
{
    QFETCH(QString, which);
    QFETCH(int, capacity);
    // Through the demodulators' own output paths.
    rtty_dem_t* r = rtty_dem_create(16000.0f, 1000.0f, 2048);
    cw_dem_t* c = cw_dem_create(16000.0f, 800.0f);
    auto put = [&](int i) {
        if (which == "rtty")
            rtty_dem_put_code(r, i % 2 ? 0x03 : 0x01);  // A, E
        else
            cw_dem_putchar(c, i % 2 ? 'A' : 'E');
    };
    auto get = [&](char* ch) { return which == "rtty" ? rtty_getchar(r, ch) : cw_dem_getchar(c, ch); };
    // For RTTY this puts 205 characters into 200 places. The letters alternate and 5 is odd, so a
    // ring that overwrote its oldest entries would start with A instead of E and fail below.
    for (int i = 0; i < capacity + 5; ++i)
        put(i);
    QString got;
    char ch;
    while (get(&ch))
        got += ch;
    QCOMPARE(got.size(), capacity);
    for (int i = 0; i < capacity; ++i)
        QCOMPARE(got.at(i), QChar(i % 2 ? 'A' : 'E'));
    // Room again after reading.
    put(1);
    QCOMPARE(get(&ch), 1);
    QCOMPARE(ch, 'A');
    rtty_dem_destroy(r);
    cw_dem_destroy(c);
}

void TstCharRing::wrapsAround()
{
    CharRing<3> ring;
    char c;
    for (int round = 0; round < 10; ++round) {
        QVERIFY(ring.put('a'));
        QVERIFY(ring.put('b'));
        QVERIFY(ring.get(&c));
        QCOMPARE(c, 'a');
        // One character is left after the read, so c and d fill the ring to 3 and x is refused.
        // That refused put must leave b, c and d as they were.
        QVERIFY(ring.put('c'));
        QVERIFY(ring.put('d'));
        QVERIFY(!ring.put('x'));
        QCOMPARE(int(ring.size()), 3);
        for (char want : {'b', 'c', 'd'}) {
            QVERIFY(ring.get(&c));
            QCOMPARE(c, want);
        }
        QVERIFY(!ring.get(&c));
    }
}

void TstCharRing::oneWriterOneReader()
{
    // Everything written is read in order, nothing twice, while the writer
    // waits whenever the ring is full.
    CharRing<200> ring;
    constexpr int kCount = 100000;
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i)
            while (!ring.put(char(i & 0x7F)))
                std::this_thread::yield();
    });
    // Counts the characters that matched the expected sequence. The 7-bit values repeat every 128
    // and stay non-negative whether char is signed or not.
    int next = 0;
    char c;
    while (next < kCount) {
        if (ring.get(&c)) {
            if (c != char(next & 0x7F))
                break;
            ++next;
        } else {
            std::this_thread::yield();
        }
    }
    writer.join();
    QCOMPARE(next, kCount);
}

KR_TEST_MAIN_CORE(TstCharRing)
#include "tst_charring.moc"
