#include "krtest.h"
#include "logcapture.h"
#include "morsesender.h"
#include "morsetable.h"
#include "vrecordedkeyingline.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {
// One trace of line values and sleeps, in order.
struct Trace
{
    QStringList events;
};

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
        m_t->events << (v ? "up" : "down");
        return true;
    }
    void release() override { m_t->events << "release"; }
    void closeChip() override {}

private:
    Trace* m_t;
};
} // namespace

class TstMorseSender : public QObject
{
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void unitPattern_data();
    void unitPattern();
    void stopEndsAfterCurrentCharacter();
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
    s.setSleeper([&](int ms) { t.events << QString::number(ms); });
    s.setLineFactory([&] { return std::make_unique<TraceLine>(&t); });
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    QSignalSpy sent(&s, &MorseSender::sig_sentChar);
    QSignalSpy failed(&s, &MorseSender::sig_failed);
    s.slot_worker(text);
    QCOMPARE(t.events.join(','), pattern);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(sent.count(), text.size());
}

void TstMorseSender::stopEndsAfterCurrentCharacter()
{
    Trace t;
    MorseSender s;
    s.unit_ms = 60;
    int sleeps = 0;
    // The stop comes (from the panel's thread) while the first dash is keyed.
    s.setSleeper([&](int ms) {
        t.events << QString::number(ms);
        if (++sleeps == 1)
            s.slot_stop();
    });
    s.setLineFactory([&] { return std::make_unique<TraceLine>(&t); });
    QSignalSpy finished(&s, &MorseSender::sig_finish);
    s.slot_worker("TEST");
    QCOMPARE(t.events.join(','), QString("request 1,down,180,up,60,180,release"));
    QCOMPARE(t.events.filter("down").size(), t.events.filter("up").size());
    QCOMPARE(finished.count(), 1);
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
    QCOMPARE(finished.count(), 1);
    QCOMPARE(log.count("can't open chip gpiochip0"), 1);
    QVERIFY(!QFile::exists(VRecordedKeyingLine::logPath()) || QFile(VRecordedKeyingLine::logPath()).size() == 0);
}

void TstMorseSender::recordsToGpioLog()
{
    QDir().mkpath(krtest::sysroot() + "/dev");
    QFile chip(krtest::sysroot() + "/dev/gpiochip0");
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.close();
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
        QVERIFY(stamp >= last);
        last = stamp;
        what << l.section(' ', 1);
    }
    QCOMPARE(what, QStringList({"request gpiochip0 203 morsesender output 1", "value 0", "value 1", "value 0",
                                "value 1", "release"}));
}

KR_TEST_MAIN_CORE(TstMorseSender)
#include "tst_morsesender.moc"
