#include "krtest.h"
#include "simprogramsession.h"
#include "standingate.h"
#include "../cat/civpeer.h"

#include <QFile>

#include <csignal>

// Both programs, the clock set over CI-V with the tools held at the gate:
// a zone change asked after a date and a time does not overtake them (each
// "date -s" runs under the zone in force when it was sent), and a quit lets
// the clock's writes finish.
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

// The OK/NG reply addressed to the controller, skipping anything else on
// the line (late answers to the id reads that found the port open).
QByteArray replyTo(CivPeer& civ, const QByteArray& request)
{
    civ.write(request);
    for (;;) {
        const QByteArray frame = civ.readFrame(30000);
        if (frame.size() < 5 || (quint8(frame[2]) == 0xE0 && (quint8(frame[4]) == 0xFB || quint8(frame[4]) == 0xFA)))
            return frame;
    }
}

// Opens the wired CI-V port once the server answers on it (a read of the
// transceiver's id, which changes nothing).
bool openCiv(CivPeer& civ)
{
    if (!civ.openNode(krtest::sysroot() + "/ext/civ"))
        return false;
    return krtest::waitFor([&] {
        civ.drain();
        civ.write(civRequest("19 00"));
        const QByteArray frame = civ.readFrame(1000);
        return frame.size() > 2 && quint8(frame[2]) == 0xE0;
    }, 60000);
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
        QVERIFY(openCiv(civ));
        for (const char* body : {"1A 05 01 65 20 26 12 15", "1A 05 01 66 09 30", "1A 05 01 70 02 00 00",
                                 "1A 05 01 66 10 45"})
            QCOMPARE(replyTo(civ, civRequest(body)), civReply("FB"));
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
        QVERIFY(openCiv(civ));
        QCOMPARE(replyTo(civ, civRequest("1A 05 01 66 09 30")), civReply("FB"));
        QVERIFY2(krtest::waitFor([&] { return hwclock.hasStarted(); }, 60000), "the first clock write to start");
        ::kill(session.run.process().processId(), SIGTERM);
        // Held until the program waits for its clock (or has ended without).
        QVERIFY2(krtest::waitFor([&] {
            return session.logged("quit: letting the clock queue finish") > 0
                || session.run.process().state() == QProcess::NotRunning;
        }, 60000), qPrintable(session.run.logText().right(2000)));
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
};

KR_TEST_MAIN_CORE(TestClockOrderSim)
#include "tst_clockorder_sim.moc"
