#include "krtest.h"
#include "simprogramsession.h"
#include "../cat/civpeer.h"

#include <QFile>

// Both programs against the simulated board: the CAT server answers FB for
// a date, time or UTC offset only when the clock takes it, and FA (with
// nothing changed) for every value the clock refuses.
namespace {

// Each row starts a program and the simulator, then asks some twenty frames.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

// The date stand-in's record: the zone it ran under and its arguments.
QStringList dateCalls()
{
    const QString log = QString::fromUtf8(krtest::readSysrootFile("/var/log/date-tz.log"));
    return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Frame
{
    const char* name;
    const char* body;      // after the addresses, hex
    bool taken;            // FB, else FA
    const char* date;      // the date call it makes ("-s ..."), or none
    const char* zone;      // the zone in force after it
};

// Starting at UTC-3 ("Etc/GMT+3"). Each frame is followed by a probe (a
// time the clock takes), whose date call shows the zone in force and that
// nothing else ran in between.
const Frame kFrames[] = {
    {"UTC+5:30", "1A 05 01 70 05 30 00", false, nullptr, "Etc/GMT+3"},
    {"UTC-12:30", "1A 05 01 70 12 30 01", false, nullptr, "Etc/GMT+3"},
    {"UTC+14:30", "1A 05 01 70 14 30 00", false, nullptr, "Etc/GMT+3"},
    {"UTC-13", "1A 05 01 70 13 00 01", false, nullptr, "Etc/GMT+3"},
    {"UTC+15", "1A 05 01 70 15 00 00", false, nullptr, "Etc/GMT+3"},
    {"UTC+8:60", "1A 05 01 70 08 60 00", false, nullptr, "Etc/GMT+3"},
    {"31 December 1969", "1A 05 01 65 19 69 12 31", false, nullptr, "Etc/GMT+3"},
    {"30 February", "1A 05 01 65 20 26 02 30", false, nullptr, "Etc/GMT+3"},
    {"hour 24", "1A 05 01 66 24 00", false, nullptr, "Etc/GMT+3"},
    {"UTC+14", "1A 05 01 70 14 00 00", true, nullptr, "Etc/GMT-14"},
    {"UTC-12", "1A 05 01 70 12 00 01", true, nullptr, "Etc/GMT+12"},
    {"UTC+5", "1A 05 01 70 05 00 00", true, nullptr, "Etc/GMT-5"},
    {"1 January 1970", "1A 05 01 65 19 70 01 01", false, nullptr, "Etc/GMT-5"},
    {"31 December 2000", "1A 05 01 65 20 00 12 31", false, nullptr, "Etc/GMT-5"},
    {"1 January 2038", "1A 05 01 65 20 38 01 01", false, nullptr, "Etc/GMT-5"},
    {"31 December 9999", "1A 05 01 65 99 99 12 31", false, nullptr, "Etc/GMT-5"},
    {"1 January 2001", "1A 05 01 65 20 01 01 01", true, "-s 2001-01-01", "Etc/GMT-5"},
    {"31 December 2037", "1A 05 01 65 20 37 12 31", true, "-s 2037-12-31", "Etc/GMT-5"},
    {"29 February 2028", "1A 05 01 65 20 28 02 29", true, "-s 2028-02-29", "Etc/GMT-5"},
    {"07:45", "1A 05 01 66 07 45", true, "-s 07:45", "Etc/GMT-5"},
};

const char kProbe[] = "1A 05 01 66 23 59";

} // namespace

class TestCatClockAnswersSim : public QObject
{
    Q_OBJECT

private slots:
    void answersTellWhatTheClockTakes_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("newer") << QString(KR570_EXE) << QString("kr570") << QStringList();
        QTest::newRow("older") << QString(KR530_EXE) << QString("kr530") << QStringList({"--model", "kr530"});
    }
    void answersTellWhatTheClockTakes()
    {
        QFile::remove(krtest::sysroot() + "/var/log/date-tz.log");
        QVERIFY(krtest::writeSysrootFile("/etc/profile", "# profile\nexport TZ=Etc/GMT+3\nexport PATH=/bin\n"));
        qputenv("TZ", "Etc/GMT+3");
        krtest::SimProgramSession session;
        QVERIFY(session.start());
        CivPeer civ;
        QVERIFY(civOpenServed(civ, krtest::sysroot() + "/ext/civ"));

        QStringList expected;
        for (const Frame& f : kFrames) {
            QCOMPARE(civAnswer(civ, civRequest(f.body)), civReply(f.taken ? "FB" : "FA"));
            QCOMPARE(civAnswer(civ, civRequest(kProbe)), civReply("FB"));
            if (f.date)
                expected << QStringLiteral("%1\t%2").arg(f.zone, f.date);
            expected << QStringLiteral("%1\t-s 23:59").arg(f.zone);
            const auto seen = [&] { return QStringLiteral("%1: %2").arg(f.name, dateCalls().join('|')); };
            QVERIFY2(krtest::waitFor([&] { return dateCalls().size() >= expected.size(); }, 60000),
                     qPrintable(seen()));
            QVERIFY2(dateCalls() == expected, qPrintable(seen()));
        }
        QCOMPARE(krtest::readSysrootFile("/etc/profile"),
                 QByteArray("# profile\nexport TZ=Etc/GMT-5\nexport PATH=/bin\n"));
        QVERIFY(session.quit());
    }
};

KR_TEST_MAIN_CORE(TestCatClockAnswersSim)
#include "tst_catclockanswers_sim.moc"
