#include "krtest.h"
#include "simprogramsession.h"
#include "standingate.h"
#include "../cat/civpeer.h"

#include <QFile>

#include <csignal>

// Both programs, the clock set over CI-V with the tools held at the gate:
// a zone change asked after a date and a time does not overtake them (each
// "date -s" runs under the zone in force when it was sent), a quit lets the
// clock's writes finish, and neither a quit nor the power key keeps the
// transmitter keyed while the clock is waited for.
namespace {

// Each row starts a program and the simulator.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

QByteArray readSysroot(const QString& path)
{
    QFile f(krtest::sysroot() + path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeSysroot(const QString& path, const QByteArray& text)
{
    QFile f(krtest::sysroot() + path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QStringList fileLines(const QString& path)
{
    return QString::fromUtf8(readSysroot(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The built-in PTT pressed and held (NORMAL mode): true once the board is keyed.
bool keyPtt(krtest::SimProgramSession& session)
{
    return session.sim.command(QStringLiteral("key press 195")).startsWith("OK")
        && krtest::waitFor([&] { return session.sim.value(QStringLiteral("get tx")) == QLatin1String("1"); }, 60000);
}

} // namespace

class TestClockOrderSim : public QObject
{
    Q_OBJECT

    static void addPrograms()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("newer") << QString(KR570_EXE) << QString("kr570") << QStringList();
        QTest::newRow("older") << QString(KR530_EXE) << QString("kr530") << QStringList({"--model", "kr530"});
    }

private slots:
    void init()
    {
        QFile::remove(krtest::sysroot() + "/var/log/date-tz.log");
        QFile::remove(krtest::sysroot() + "/var/log/hwclock.log");
        QVERIFY(writeSysroot("/etc/profile", "# profile\nexport TZ=Etc/GMT+3\nexport PATH=/bin\n"));
        // The zone the program starts with, as the profile gave it.
        qputenv("TZ", "Etc/GMT+3");
    }

    // Date, time and UTC+2 back to back while the first date waits at the
    // gate, then a second time: the first two run under the old zone, the
    // last under the new one.
    void zoneChangeKeepsItsPlace_data() { addPrograms(); }
    void zoneChangeKeepsItsPlace()
    {
        krtest::StandInGate date("/bin/date");
        QVERIFY(date.isLaid());
        krtest::SimProgramSession session;
        QVERIFY(session.start());
        CivPeer civ;
        QVERIFY(civOpenServed(civ, krtest::sysroot() + "/ext/civ"));
        for (const char* body : {"1A 05 01 65 20 26 12 15", "1A 05 01 66 09 30", "1A 05 01 70 02 00 00",
                                 "1A 05 01 66 10 45"})
            QCOMPARE(civAnswer(civ, civRequest(body)), civReply("FB"));
        // Each request is logged as the window takes it; the last one taken
        // means the zone's request before it was taken too.
        QVERIFY2(krtest::waitFor([&] { return session.logged("date -s 10:45") > 0; }, 60000),
                 qPrintable(session.run.logText().right(2000)));
        QVERIFY2(krtest::waitFor([&] { return date.hasStarted(); }, 60000), "the first date to reach the gate");
        date.open();
        QVERIFY2(krtest::waitFor([&] { return fileLines("/var/log/date-tz.log").size() >= 3; }, 60000),
                 readSysroot("/var/log/date-tz.log").constData());
        QCOMPARE(fileLines("/var/log/date-tz.log"),
                 QStringList({"Etc/GMT+3\t-s 2026-12-15", "Etc/GMT+3\t-s 09:30", "Etc/GMT-2\t-s 10:45"}));
        QCOMPARE(readSysroot("/etc/profile"), QByteArray("# profile\nexport TZ=Etc/GMT-2\nexport PATH=/bin\n"));
        QVERIFY(session.quit());
    }

    // A quit while the first clock write waits at the gate: the program
    // waits for the clock's queue, and both clocks get written.
    void quitLetsTheClockWritesFinish_data() { addPrograms(); }
    void quitLetsTheClockWritesFinish()
    {
        krtest::StandInGate hwclock("/bin/hwclock");
        QVERIFY(hwclock.isLaid());
        krtest::SimProgramSession session;
        QVERIFY(session.start());
        CivPeer civ;
        QVERIFY(civOpenServed(civ, krtest::sysroot() + "/ext/civ"));
        QCOMPARE(civAnswer(civ, civRequest("1A 05 01 66 09 30")), civReply("FB"));
        QVERIFY2(krtest::waitFor([&] { return hwclock.hasStarted(); }, 60000), "the first clock write to start");
        // Keyed by the built-in PTT, held down over the quit.
        QVERIFY(keyPtt(session));
        QVERIFY2(krtest::signalChild(session.run.process(), SIGTERM), qPrintable(session.run.logText().right(2000)));
        // Held until the program waits for its clock (or has ended without).
        QVERIFY2(krtest::waitFor([&] {
            return session.logged("quit: letting the clock queue finish") > 0
                || session.run.process().state() == QProcess::NotRunning;
        }, 60000), qPrintable(session.run.logText().right(2000)));
        // The window and its transmit requests went first: the board is
        // un-keyed while the clock write is still held.
        QVERIFY(!hwclock.hasEnded());
        QCOMPARE(session.sim.value("get tx"), QStringLiteral("0"));
        hwclock.open();
        QVERIFY2(krtest::waitFor([&] { return session.run.process().state() == QProcess::NotRunning; }, 60000),
                 "the program to end");
        QCOMPARE(session.run.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(session.run.exitCode(), 0);
        const QString root = krtest::sysroot();
        QCOMPARE(fileLines("/var/log/hwclock.log"),
                 QStringList({"-w -f " + root + "/dev/rtc0", "-w -f " + root + "/dev/rtc1"}));
        QVERIFY(session.run.logText().contains("[INFO] quit: the clock queue has finished"));
        session.sim.stop();
    }

    // The power key while a clock write is held: the un-key reaches the
    // board while the write is still held (never after the power key's wait
    // for the clock has run out), and the power-off comes only after it.
    void powerKeyUnkeysBeforeTheClockWait_data() { addPrograms(); }
    void powerKeyUnkeysBeforeTheClockWait()
    {
        krtest::StandInGate hwclock("/bin/hwclock");
        QVERIFY(hwclock.isLaid());
        krtest::SimProgramSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        CivPeer civ;
        QVERIFY(civOpenServed(civ, krtest::sysroot() + "/ext/civ"));
        QCOMPARE(civAnswer(civ, civRequest("1A 05 01 66 09 30")), civReply("FB"));
        QVERIFY2(krtest::waitFor([&] { return hwclock.hasStarted(); }, 60000), "the first clock write to start");
        QVERIFY(keyPtt(session));
        const int from = krtest::commandLog().size();
        const auto poweredOff = [&] { return krtest::commandLog().mid(from).join('\n').contains("poweroff"); };
        const QString gaveUp = QStringLiteral("clock queue not finished after");
        // Held as long as it takes: the older radio has the key on its key
        // input, the newer board reports it in its status word (bit 11).
        const bool older = krtest::rowValue<QString>("prefix") == QLatin1String("kr530");
        QVERIFY(session.sim.command(older ? QStringLiteral("key hold 116 8000") : QStringLiteral("status set 11"))
                    .startsWith("OK"));
        const bool ended = krtest::waitFor([&] {
            return session.logged(gaveUp) > 0 || session.sim.value("get tx") == QLatin1String("0");
        }, 60000);
        const bool waitRanOut = session.logged(gaveUp) > 0;
        const bool offBeforeWrite = poweredOff();
        const bool heldThen = !hwclock.hasEnded();
        if (!older)
            QVERIFY(session.sim.command(QStringLiteral("status clear 11")).startsWith("OK"));
        QVERIFY2(ended, "the power key un-keyed the board");
        QVERIFY2(!waitRanOut, "un-keyed only once the wait for the clock had run out");
        QVERIFY(heldThen);
        QVERIFY(!offBeforeWrite);
        hwclock.open();
        QVERIFY2(krtest::waitFor(poweredOff, 60000), qPrintable(session.run.logText().right(2000)));
        // The clock's writes went before the power-off.
        const QStringList after = krtest::commandLog().mid(from);
        int lastWrite = -1;
        int off = -1;
        for (int i = 0; i < after.size(); ++i) {
            if (after[i].contains("hwclock"))
                lastWrite = i;
            if (off < 0 && after[i].contains("poweroff"))
                off = i;
        }
        if (session.logged(gaveUp) == 0)
            QVERIFY2(lastWrite >= 0 && lastWrite < off, qPrintable(after.join('\n')));
        QCOMPARE(session.sim.value("get tx"), QStringLiteral("0"));
        QVERIFY(session.quit());
    }
};

KR_TEST_MAIN_CORE(TestClockOrderSim)
#include "tst_clockorder_sim.moc"
