/*
 * Checks what MorseSender does to its keying line: the values it sets, their order, the waits
 * between them and the signals it sends. Test lines write requests, values and releases as words
 * into a trace, and a replaced sleeper adds the waits in ms, so a whole message becomes one list
 * to compare. Those runs stay in the test's own thread; stops during a real wait use senders moved
 * to a QThread and a trace behind a mutex. The last two tests set no line factory, so the sender's
 * default line works on a chip file below the test's sysroot.
 */
#include "krtest.h"
#include "logcapture.h"
#include "morsesender.h"
#include "morsetable.h"
#include "vrecordedkeyingline.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// One trace of line values and sleeps, in order.
struct Trace
{
    QStringList events;
};

// Opening and closing the chip and getting the line leave no event, so a pattern holds only
// request, values and release. There is no lock: use it only where slot_worker is called directly
// in the test's thread.
class TraceLine : public VKeyingLine
{
public:
    explicit TraceLine(Trace* t) : m_t(t) {}
    bool openChip(const char*) override { return true; }
    bool getLine(unsigned) override { return true; }
    bool requestOutput(const char*, int initial) override
    {
        m_t->events << QString("request %1").arg(initial);
        return true;
    }
    bool setValue(int v) override
    {
        // The key is active low: 0 presses it and is written as "down", 1 lets it go. That is why
        // the line is requested with an initial 1.
        m_t->events << (v ? "up" : "down");
        return true;
    }
    void release() override { m_t->events << "release"; }
    void closeChip() override {}

private:
    // Not owned; the trace must outlive the sender that holds this line.
    Trace* m_t;
};

// The same, written by a sender's thread while the test reads it.
class SharedTrace
{
public:
    void add(const QString& e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events << e;
    }
    // Returns a copy taken under the lock, so the test can search it while the sender's thread
    // goes on adding.
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

class SharedTraceLine : public VKeyingLine
{
public:
    explicit SharedTraceLine(SharedTrace* t) : m_t(t) {}
    bool openChip(const char*) override { return true; }
    bool getLine(unsigned) override { return true; }
    bool requestOutput(const char*, int initial) override
    {
        m_t->add(QString("request %1").arg(initial));
        return true;
    }
    bool setValue(int v) override
    {
        m_t->add(v ? "up" : "down");
        return true;
    }
    void release() override { m_t->add("release"); }
    void closeChip() override {}

private:
    SharedTrace* m_t;
};
} // namespace

// Qt Test runs the private slots as tests, and a slot named with _data fills the rows for its
// namesake.
class TstMorseSender : public QObject
{
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void unitPattern_data();
    void unitPattern();
    void stopLetsTheLineGoAtOnce_data();
    void stopLetsTheLineGoAtOnce();
    void stopWithinADot_data();
    void stopWithinADot();
    void stopsReachTheSendersAlive();
    void missingChipFails();
    void recordsToGpioLog();
};

void TstMorseSender::table_data()
{
    QTest::addColumn<char>("c");
    QTest::addColumn<QString>("code");
    QTest::newRow("A") << 'A' << ".-";
    QTest::newRow("a") << 'a' << ".-";
    QTest::newRow("z") << 'z' << "--..";
    QTest::newRow("0") << '0' << "-----";
    QTest::newRow("9") << '9' << "----.";
    QTest::newRow("(") << '(' << "-.--.-";
    QTest::newRow(")") << ')' << "-.--.-";
    QTest::newRow(";") << ';' << "-.-.-";
    QTest::newRow("?") << '?' << "..--..";
    QTest::newRow("!") << '!' << "";
    QTest::newRow("[") << '[' << "";
    // Where plain char is signed this is -23, so a lookup must not take the character as an index
    // unconverted.
    QTest::newRow("e acute") << char(0xE9) << "";
}

void TstMorseSender::table()
{
    QFETCH(char, c);
    QFETCH(QString, code);
    QCOMPARE(MorseTable::toMorseCode(c), code);
}

void TstMorseSender::unitPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    // u = 60 ms at 20 WPM.
    QTest::newRow("E E") << "E E"
                         << "request 1,down,60,up,60,180,420,down,60,up,60,180,release";
    QTest::newRow("lower case") << "e" << "request 1,down,60,up,60,180,release";
    QTest::newRow("dash") << "T" << "request 1,down,180,up,60,180,release";
    QTest::newRow("unknown costs 3u") << "!" << "request 1,180,release";
    // U+263A doesn't fit in one byte; it keys nothing, yet costs the 180 ms pause and counts as
    // one character sent.
    QTest::newRow("beyond Latin-1") << QString(QChar(0x263A)) << "request 1,180,release";
    QTest::newRow("brackets alike") << "()"
                                    << "request 1,down,180,up,60,down,60,up,60,down,180,up,60,down,180,up,60,"
                                       "down,60,up,60,down,180,up,60,180,"
                                       "down,180,up,60,down,60,up,60,down,180,up,60,down,180,up,60,"
                                       "down,60,up,60,down,180,up,60,180,release";
}

void TstMorseSender::unitPattern()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    Trace t;
    MorseSender s;
    s.unit_ms = 60;
    // Notes the wait and returns at once, so the pattern is exact and the test takes no real time.
    s.setSleeper([&](int ms) { t.events << QString::number(ms); });
    s.setLineFactory([&] { return std::make_unique<TraceLine>(&t); });
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    QSignalSpy sent(&s, &MorseSender::sig_sentChar);
    QSignalSpy failed(&s, &MorseSender::sig_failed);
    // Called directly, the slot keys the whole message before it returns, so the trace and the
    // spies are complete on the next line.
    s.slot_worker(text);
    QCOMPARE(t.events.join(','), pattern);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    // One signal per character of the text, spaces and characters without a code included: "E E"
    // gives 3.
    QCOMPARE(sent.count(), text.size());
}

void TstMorseSender::stopLetsTheLineGoAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stopAtSleep");   // the stop comes during this sleep (1 = first); 0: before the start
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("sentChars");
    // u = 60 ms; "TEST" keys down,180,up,60,180 for its T, then E ...
    QTest::newRow("while a dash is keyed") << "TEST" << 1 << "request 1,down,180,up,release" << 0;
    QTest::newRow("in the gap after an element") << "TEST" << 2 << "request 1,down,180,up,60,release" << 0;
    // The T counts as sent although the stop falls in its pause. A space cut short in its 420 ms,
    // as in the next row, does not count.
    QTest::newRow("in the pause after a character") << "TEST" << 3 << "request 1,down,180,up,60,180,release" << 1;
    QTest::newRow("in a word space") << "E E" << 4 << "request 1,down,60,up,60,180,420,release" << 1;
    // The sender must remember a stop that comes before slot_worker and not clear it on starting;
    // the line is still requested and released.
    QTest::newRow("before the first character") << "TEST" << 0 << "request 1,release" << 0;
}

// A stop ends the keying where it finds the sender: a key-down is let go at
// once, nothing more is keyed and the line is released.
void TstMorseSender::stopLetsTheLineGoAtOnce()
{
    QFETCH(QString, text);
    QFETCH(int, stopAtSleep);
    QFETCH(QString, pattern);
    QFETCH(int, sentChars);
    Trace t;
    MorseSender s;
    s.unit_ms = 60;
    int sleeps = 0;
    // The stop comes from the panel's thread while the sender waits.
    s.setSleeper([&](int ms) {
        t.events << QString::number(ms);
        // Stopping from inside the sleeper hits exactly the chosen wait, with no second thread and
        // no race. For "TEST" and 2, that is the 60 ms gap after the first dash.
        if (++sleeps == stopAtSleep)
            QVERIFY(MorseSender::stop(s.id()));
    });
    s.setLineFactory([&] { return std::make_unique<TraceLine>(&t); });
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    QSignalSpy sent(&s, &MorseSender::sig_sentChar);
    if (stopAtSleep == 0)
        QCOMPARE(MorseSender::stopAll(), 1);
    s.slot_worker(text);
    QCOMPARE(t.events.join(','), pattern);
    // Each key-down has its key-up, wherever the stop fell.
    QCOMPARE(t.events.filter("down").size(), t.events.filter("up").size());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(sent.count(), sentChars);
}

void TstMorseSender::stopWithinADot_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("the panel's stop") << false;
    QTest::newRow("every sender of the process") << true;
}

// In its own thread with real waits and a dot a minute long: a stop while
// the line is keyed ends the message long before the dot would have.
void TstMorseSender::stopWithinADot()
{
    QFETCH(bool, all);
    SharedTrace t;
    QThread thread;
    auto* s = new MorseSender;
    // No sleeper is set here, so the dot is a real wait of 60 s. Unit and line factory are set
    // before the thread starts, while nothing else uses the sender.
    s->unit_ms = 60000;
    s->setLineFactory([&] { return std::make_unique<SharedTraceLine>(&t); });
    s->moveToThread(&thread);
    std::atomic<bool> finished{false};
    // Direct, so the flag is set in the sender's thread as the signal is sent, without an event
    // loop in the test's thread; hence the atomic.
    connect(s, &MorseSender::sig_finish, s, [&] { finished = true; }, Qt::DirectConnection);
    thread.start();
    // Queued, so the slot runs in the sender's thread; a direct call would hold the test up for
    // the whole message.
    QMetaObject::invokeMethod(s, "slot_worker", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("EEEE")));
    QVERIFY2(krtest::waitFor([&] { return t.events().contains("down"); }, 30000), "the line was never keyed");
    if (all)
        QCOMPARE(MorseSender::stopAll(), 1);
    else
        QVERIFY(MorseSender::stop(s->id()));
    // The limit is half the dot, so passing it in time proves that the wait itself was broken off.
    QVERIFY2(krtest::waitFor([&] { return finished.load(); }, 30000),
             "the sender still keyed 30 s after the stop, in a dot of 60 s");
    // A single "down" for four letters shows that the rest of the message was dropped.
    QCOMPARE(t.events(), QStringList({"request 1", "down", "up", "release"}));
    // The thread has to end before the delete: a QObject must not be destroyed from another thread
    // while its own still runs.
    thread.quit();
    QVERIFY(thread.wait(30000));
    delete s;
}

// A stop by a sender's id reaches that sender only, and stopAll every
// sender alive, whichever thread runs them; neither reaches one that has
// gone.
void TstMorseSender::stopsReachTheSendersAlive()
{
    // Stops count senders across the whole process, so none may be left over from an earlier test.
    QCOMPARE(MorseSender::stopAll(), 0);
    SharedTrace t1, t2;
    QThread th1, th2;
    auto* s1 = new MorseSender;
    auto* s2 = new MorseSender;
    // Kept by value, because it is used again after the sender is deleted.
    const MorseSender::Id id1 = s1->id();
    QVERIFY(id1 != 0 && s2->id() != 0 && s2->id() != id1);
    s1->unit_ms = 60000;
    s2->unit_ms = 60000;
    s1->setLineFactory([&] { return std::make_unique<SharedTraceLine>(&t1); });
    s2->setLineFactory([&] { return std::make_unique<SharedTraceLine>(&t2); });
    s1->moveToThread(&th1);
    s2->moveToThread(&th2);
    th1.start();
    th2.start();
    QMetaObject::invokeMethod(s1, "slot_worker", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("T")));
    QMetaObject::invokeMethod(s2, "slot_worker", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("E")));
    QVERIFY2(krtest::waitFor([&] { return t1.events().contains("down") && t2.events().contains("down"); }, 30000),
             "both lines keyed");
    bool stopped = false;
    // The join puts the write to the plain bool before the test's read of it.
    std::thread([&] { stopped = MorseSender::stop(id1); }).join();
    QVERIFY(stopped);
    QVERIFY2(krtest::waitFor([&] { return t1.events().contains("release"); }, 30000),
             "the line stopped by its sender's id still keyed");
    QCOMPARE(t1.events().mid(t1.events().size() - 2), QStringList({"up", "release"}));
    // The other sender's dot lasts a minute: it is keyed still.
    QCOMPARE(t2.events(), QStringList({"request 1", "down"}));
    int told = 0;
    std::thread([&] { told = MorseSender::stopAll(); }).join();
    // The first sender is counted too: it has been stopped but still exists, and stopAll counts
    // living senders, not keying ones.
    QCOMPARE(told, 2);
    QVERIFY2(krtest::waitFor([&] { return t2.events().contains("release"); }, 30000),
             "the other line still keyed after stopAll");
    QCOMPARE(t2.events().mid(t2.events().size() - 2), QStringList({"up", "release"}));
    th1.quit();
    th2.quit();
    QVERIFY(th1.wait(30000));
    QVERIFY(th2.wait(30000));
    delete s1;
    delete s2;
    // Deleting a sender retires its id, so a late stop finds nothing and returns false.
    QVERIFY(!MorseSender::stop(id1));
    QCOMPARE(MorseSender::stopAll(), 0);
}

void TstMorseSender::missingChipFails()
{
    QFile::remove(krtest::sysroot() + "/dev/gpiochip0");
    LogCapture log;
    MorseSender s;
    s.setSleeper([](int) {});
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    QSignalSpy failed(&s, &MorseSender::sig_failed);
    s.slot_worker("E");
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains("can't open chip"));
    // A failed start sends both signals, so whoever waits for sig_finish is not left waiting.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(log.count("can't open chip gpiochip0"), 1);
    QVERIFY(!QFile::exists(VRecordedKeyingLine::logPath()) || QFile(VRecordedKeyingLine::logPath()).size() == 0);
}

void TstMorseSender::recordsToGpioLog()
{
    QDir().mkpath(krtest::sysroot() + "/dev");
    QFile chip(krtest::sysroot() + "/dev/gpiochip0");
    // An empty plain file is enough to stand for the chip; opening it for writing creates it.
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.close();
    // Removes lines recorded by earlier runs, since the whole log is compared below.
    QFile::remove(VRecordedKeyingLine::logPath());
    MorseSender s;
    s.unit_ms = 1;
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    s.slot_worker("ET");
    QCOMPARE(finished.count(), 1);
    QFile log(VRecordedKeyingLine::logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QStringList what;
    qint64 last = 0;
    for (const QString& l : lines) {
        const qint64 stamp = l.section(' ', 0, 0).toLongLong();
        // Stamps may repeat but never go back. They vary from run to run, so only the text after
        // them is compared.
        QVERIFY(stamp >= last);
        last = stamp;
        what << l.section(' ', 1);
    }
    // The dot of E and the dash of T both read 0 then 1; their lengths show only in the stamps.
    QCOMPARE(what, QStringList({"request gpiochip0 203 morsesender output 1", "value 0", "value 1", "value 0",
                                "value 1", "release"}));
}

KR_TEST_MAIN_CORE(TstMorseSender)
#include "tst_morsesender.moc"
