#include "krtest.h"
#include "standingate.h"
#include "vnmisc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>

namespace {

// A profile with neighbours that a careless rewrite would damage: a TZDIR
// export that also begins with "export TZ", a commented example, and a byte
// that is not UTF-8.
const QByteArray kProfileHead = QByteArrayLiteral(
    "# /etc/profile\n"
    "export PATH=/bin:/usr/bin:/sbin:/usr/sbin\n"
    "export TZDIR=/usr/share/zoneinfo\n"
    "# export TZ=Etc/GMT+3 for the example\n");
const QByteArray kProfileTail = QByteArrayLiteral("alias ll='ls -l' # caf\xe9\n");
const QByteArray kProfile = kProfileHead + "export TZ=Etc/GMT-8\n" + kProfileTail;

QString profilePath() { return krtest::sysroot() + QStringLiteral("/etc/profile"); }

void writeProfile(const QByteArray& text)
{
    QFile f(profilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), qint64(text.size()));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Command-log entries after the first `from`, as "form status word...".
QStringList commandsSince(int from)
{
    QStringList out;
    const QStringList lines = krtest::commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' '));
    return out;
}

// Waits until the log since `from` holds `count` entries (the clock
// commands run one after another, each logged as it starts).
bool commandsLogged(int from, int count)
{
    return krtest::waitFor([&] { return commandsSince(from).size() >= count; }, 60000);
}

// A refused request must not reach the queue: a moment for anything
// queued to show.
void settle() { QTest::qWait(300); }

QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

} // namespace

class TestVnmisc : public QObject
{
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;
    int m_logStart = 0;

    bool logged(const QString& text) const
    {
        for (const QString& m : g_messages)
            if (m.contains(text))
                return true;
        return false;
    }

private slots:
    void init()
    {
        // An earlier case's commands are done before this one counts.
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000),
                 "the earlier clock commands to end");
        writeProfile(kProfile);
        qunsetenv("TZ");
        m_logStart = krtest::commandLog().size();
        g_messages.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    // The template a run lays must carry a line the time zone can be set in.
    void templateProfileTakesTheZone()
    {
        const QByteArray tmpl = readFile(QStringLiteral(KR_SYSROOT_TEMPLATE "/etc/profile"));
        QVERIFY(tmpl.contains("\nexport TZ="));
        writeProfile(tmpl);
        QVERIFY(vnmisc_set_utc_offset(-3));
        QVERIFY(readFile(profilePath()).contains("\nexport TZ=Etc/GMT+3\n"));
    }

    // kind "h": whole hours; kind "hhmm": the signed hhmm form of a CI-V request.
    void utcOffset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("zone");   // empty: refused
        QTest::addColumn<QString>("message");

        QTest::newRow("UTC+8") << "h" << 8 << "Etc/GMT-8" << "";
        QTest::newRow("UTC-5") << "h" << -5 << "Etc/GMT+5" << "";
        QTest::newRow("UTC") << "h" << 0 << "Etc/GMT+0" << "";
        QTest::newRow("UTC+14, east limit") << "h" << 14 << "Etc/GMT-14" << "";
        QTest::newRow("UTC-12, west limit") << "h" << -12 << "Etc/GMT+12" << "";
        QTest::newRow("UTC+15") << "h" << 15 << "" << "ERROR: invalid utc offset, 15";
        QTest::newRow("UTC-13") << "h" << -13 << "" << "ERROR: invalid utc offset, -13";
        QTest::newRow("hhmm +0800") << "hhmm" << 800 << "Etc/GMT-8" << "";
        QTest::newRow("hhmm -0500") << "hhmm" << -500 << "Etc/GMT+5" << "";
        QTest::newRow("hhmm +1300") << "hhmm" << 1300 << "Etc/GMT-13" << "";
        QTest::newRow("hhmm +1400") << "hhmm" << 1400 << "Etc/GMT-14" << "";
        QTest::newRow("hhmm -1200") << "hhmm" << -1200 << "Etc/GMT+12" << "";
        QTest::newRow("hhmm 0") << "hhmm" << 0 << "Etc/GMT+0" << "";
        QTest::newRow("hhmm +0530") << "hhmm" << 530 << ""
                                    << "ERROR: utc offset is not a whole number of hours, +05:30";
        QTest::newRow("hhmm -0530") << "hhmm" << -530 << ""
                                    << "ERROR: utc offset is not a whole number of hours, -05:30";
        QTest::newRow("hhmm +0930") << "hhmm" << 930 << ""
                                    << "ERROR: utc offset is not a whole number of hours, +09:30";
        QTest::newRow("hhmm +0045") << "hhmm" << 45 << ""
                                    << "ERROR: utc offset is not a whole number of hours, +00:45";
        QTest::newRow("hhmm minutes 60") << "hhmm" << 860 << "" << "ERROR: invalid utc offset, +08:60";
        QTest::newRow("hhmm +1500") << "hhmm" << 1500 << "" << "ERROR: invalid utc offset, 15";
        QTest::newRow("hhmm -1300") << "hhmm" << -1300 << "" << "ERROR: invalid utc offset, -13";
        QTest::newRow("hhmm huge") << "hhmm" << int(0x80000000u) << "" << "ERROR: invalid utc offset,";
    }
    void utcOffset()
    {
        QFETCH(QString, kind);
        QFETCH(int, value);
        QFETCH(QString, zone);
        QFETCH(QString, message);

        const bool ok = kind == "h" ? vnmisc_set_utc_offset(value) : vnmisc_set_utc_offset_hhmm(value);
        QCOMPARE(ok, !zone.isEmpty());
        if (zone.isEmpty()) {
            QCOMPARE(readFile(profilePath()), kProfile);
            QVERIFY2(logged(message), qPrintable(g_messages.join('|')));
            QVERIFY(!logged("set timezone ok"));
            QVERIFY(qgetenv("TZ").isEmpty());
            settle();
            QCOMPARE(commandsSince(m_logStart), QStringList());
            return;
        }
        QCOMPARE(readFile(profilePath()), kProfileHead + "export TZ=" + zone.toLatin1() + "\n" + kProfileTail);
        QCOMPARE(QString::fromLatin1(qgetenv("TZ")), zone);
        QVERIFY2(logged("set timezone ok\nold:Etc/GMT-8\nnew:" + zone), qPrintable(g_messages.join('|')));
        QVERIFY2(commandsLogged(m_logStart, 2), "the sync and source lines");
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({"async-line run sync", "async-line run source /etc/profile"}));
    }

    // A profile that cannot take the zone is left exactly as it was.
    void profileRefused_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << false << QByteArray() << "ERROR: can't open " + profilePath();
        QTest::newRow("empty") << true << QByteArray() << "ERROR: " + profilePath() + " is empty";
        QTest::newRow("no TZ line") << true << kProfileHead + kProfileTail
                                    << "ERROR:can't found environment variable \"TZ\"";
        QTest::newRow("TZ only set, not exported") << true << QByteArray("TZ=Etc/GMT-8\n")
                                                   << "ERROR:can't found environment variable \"TZ\"";
    }
    void profileRefused()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        if (exists)
            writeProfile(text);
        else
            QVERIFY(QFile::remove(profilePath()));

        QVERIFY(!vnmisc_set_utc_offset(8));
        QVERIFY(!vnmisc_set_utc_offset_hhmm(800));
        QCOMPARE(QFile::exists(profilePath()), exists);
        if (exists)
            QCOMPARE(readFile(profilePath()), text);
        QVERIFY2(logged(message), qPrintable(g_messages.join('|')));
        QVERIFY(qgetenv("TZ").isEmpty());
        settle();
        QCOMPARE(commandsSince(m_logStart), QStringList());
    }

    // The zone is checked when asked for but written at the clock queue's
    // turn: a write that fails then changes nothing, TZ included, and the
    // sync and source lines after it are skipped.
    void zoneWriteFailingAtItsTurn_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("text");   // the profile when the queue gets there
        QTest::newRow("TZ line gone") << true << kProfileHead + kProfileTail;
        QTest::newRow("profile gone") << false << QByteArray();
    }
    void zoneWriteFailingAtItsTurn()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, text);
        krtest::StandInGate hwclock(QStringLiteral("/bin/hwclock"));
        QVERIFY(hwclock.isLaid());
        QVERIFY(vnmisc_set_date(2024, 3, 5));
        QVERIFY2(krtest::waitFor([&] { return hwclock.hasStarted(); }, 60000), "the first write to start");
        QVERIFY(vnmisc_set_utc_offset(2));
        if (exists)
            writeProfile(text);
        else
            QVERIFY(QFile::remove(profilePath()));
        hwclock.open();
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the queue to empty");
        QVERIFY(qgetenv("TZ").isEmpty());
        QVERIFY(!logged("set timezone ok"));
        QCOMPARE(QFile::exists(profilePath()), exists);
        if (exists)
            QCOMPARE(readFile(profilePath()), text);
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({"async-args run date -s 2024-03-05", "async-line run hwclock -w -f /dev/rtc0",
                              "async-line run hwclock -w -f /dev/rtc1"}));
    }

    // Every line that sets TZ takes the zone (the shell keeps the last one),
    // with its indentation and line end; the old zone logged is the first.
    void everyTzLineRewritten()
    {
        writeProfile("export TZ=UTC\r\nif true; then\n\texport TZ=Etc/GMT+3\nfi\n  export TZ=\"Asia/Tokyo\"");
        QVERIFY(vnmisc_set_utc_offset(1));
        QCOMPARE(readFile(profilePath()),
                 QByteArray("export TZ=Etc/GMT-1\r\nif true; then\n\texport TZ=Etc/GMT-1\nfi\n  export TZ=Etc/GMT-1"));
        QVERIFY(logged("set timezone ok\nold:UTC\nnew:Etc/GMT-1"));
        QVERIFY2(commandsLogged(m_logStart, 2), "the sync and source lines");
    }

    // kind "time": hour and minute; kind "date": year, month, day; kind
    // "datetime": year, month, day, hour, minute, second.
    void clockCommands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("argument");   // empty: refused

        QTest::newRow("time 07:05") << "time" << QList<int>{7, 5} << "07:05";
        QTest::newRow("time 00:00") << "time" << QList<int>{0, 0} << "00:00";
        QTest::newRow("time 23:59") << "time" << QList<int>{23, 59} << "23:59";
        QTest::newRow("time hour 24") << "time" << QList<int>{24, 0} << "";
        QTest::newRow("time hour -1") << "time" << QList<int>{-1, 0} << "";
        QTest::newRow("time minute 60") << "time" << QList<int>{7, 60} << "";
        QTest::newRow("date 2024-03-05") << "date" << QList<int>{2024, 3, 5} << "2024-03-05";
        QTest::newRow("date leap day") << "date" << QList<int>{2024, 2, 29} << "2024-02-29";
        QTest::newRow("date 29 Feb 2023") << "date" << QList<int>{2023, 2, 29} << "";
        QTest::newRow("date month 13") << "date" << QList<int>{2024, 13, 1} << "";
        QTest::newRow("date day 0") << "date" << QList<int>{2024, 3, 0} << "";
        QTest::newRow("date 1969") << "date" << QList<int>{1969, 12, 31} << "";
        QTest::newRow("date year 10000") << "date" << QList<int>{10000, 1, 1} << "";
        // The days both clocks hold: the years 2001 to 2037.
        QTest::newRow("date 31 Dec 2000") << "date" << QList<int>{2000, 12, 31} << "";
        QTest::newRow("date 1 Jan 2001") << "date" << QList<int>{2001, 1, 1} << "2001-01-01";
        QTest::newRow("date 31 Dec 2037") << "date" << QList<int>{2037, 12, 31} << "2037-12-31";
        QTest::newRow("date 1 Jan 2038") << "date" << QList<int>{2038, 1, 1} << "";
        QTest::newRow("date 31 Dec 9999") << "date" << QList<int>{9999, 12, 31} << "";
        QTest::newRow("datetime 19 Jan 2038") << "datetime" << QList<int>{2038, 1, 19, 3, 14, 7} << "";
        QTest::newRow("datetime") << "datetime" << QList<int>{2024, 3, 5, 7, 4, 9} << "2024-03-05 07:04:09";
        QTest::newRow("datetime leap day, midnight") << "datetime" << QList<int>{2024, 2, 29, 0, 0, 0}
                                                     << "2024-02-29 00:00:00";
        QTest::newRow("datetime 29 Feb 2023") << "datetime" << QList<int>{2023, 2, 29, 12, 0, 0} << "";
        QTest::newRow("datetime hour 24") << "datetime" << QList<int>{2024, 3, 5, 24, 0, 0} << "";
        QTest::newRow("datetime 1969") << "datetime" << QList<int>{1969, 12, 31, 23, 59, 59} << "";
    }
    void clockCommands()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, values);
        QFETCH(QString, argument);

        bool ok = false;
        if (kind == "time")
            ok = vnmisc_set_time_min_sec(values[0], values[1]);
        else if (kind == "date")
            ok = vnmisc_set_date(values[0], values[1], values[2]);
        else
            ok = vnmisc_set_date_time(QDate(values[0], values[1], values[2]),
                                      QTime(values[3], values[4], values[5]));
        QCOMPARE(ok, !argument.isEmpty());
        if (argument.isEmpty()) {
            settle();
            QCOMPARE(commandsSince(m_logStart), QStringList());
            QVERIFY2(logged(kind == "time" ? "ERROR: invalid time," : "ERROR: invalid date,"),
                     qPrintable(g_messages.join('|')));
            return;
        }
        QVERIFY2(commandsLogged(m_logStart, 3), "the date and both clock writes");
        // Date and time travel as one argument, never split at the blank.
        QCOMPARE(krtest::commandLog().at(m_logStart).split(QLatin1Char('\t')).mid(1),
                 QStringList({"async-args", "run", "date", "-s", argument}));
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({"async-args run date -s " + argument, "async-line run hwclock -w -f /dev/rtc0",
                              "async-line run hwclock -w -f /dev/rtc1"}));
        QVERIFY(logged("date -s " + argument));
        // The stand-ins ran (and only recorded): the clock devices are the sysroot's.
        QVERIFY(readFile(krtest::sysroot() + "/var/log/date.log").endsWith("-s " + argument.toLatin1() + "\n"));
        QVERIFY2(krtest::waitFor([] {
            return readFile(krtest::sysroot() + "/var/log/hwclock.log")
                .endsWith("-w -f " + krtest::sysroot().toLocal8Bit() + "/dev/rtc1\n");
        }, 60000), "the second clock's write");
    }

    // Only the offset changed while the profile's sync is slow: the date set
    // after the zone is the local clock as it read before, plus the time
    // the sync took (not the clock read before, set back by that time).
    void offsetAloneKeepsTheClockGoing()
    {
        krtest::StandInGate sync(QStringLiteral("/bin/sync"));
        QVERIFY(sync.isLaid());
        const QDateTime shown = vnmisc_clock_now();
        const QDateTime base(shown.date(), shown.time(), Qt::UTC); // its fields, whatever the zone
        QElapsedTimer sinceShown;
        sinceShown.start();
        QVERIFY(vnmisc_correct_clock(QDate(), QTime(), 3));
        QVERIFY2(krtest::waitFor([&] { return sync.hasStarted(); }, 60000), "the sync to start");
        // The sync takes its time: the operator's clock goes on meanwhile.
        const int heldMs = 3000;
        QTest::qWait(heldMs);
        sync.open();
        QVERIFY2(commandsLogged(m_logStart, 3), "the sync, source and date lines");
        const qint64 upToNowMs = sinceShown.elapsed();
        const QStringList dates = commandsSince(m_logStart).filter("run date -s ");
        QCOMPARE(dates.size(), 1);
        const QDateTime set =
            QDateTime::fromString(dates.first().section(QStringLiteral("date -s "), 1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(set.isValid(), qPrintable(dates.first()));
        const QDateTime setFields(set.date(), set.time(), Qt::UTC);
        // Whole seconds: the value drops the milliseconds it read.
        const QDateTime earliest = base.addMSecs(heldMs).addMSecs(-1000);
        const QDateTime latest = base.addMSecs(upToNowMs + 1000);
        QVERIFY2(setFields >= earliest && setFields <= latest,
                 qPrintable(QStringLiteral("shown %1, set %2, %3 ms later")
                                .arg(base.toString(Qt::ISODateWithMs), dates.first())
                                .arg(upToNowMs)));
    }

    // Only the offset changed on a clock just past midnight of a date the
    // check refuses (a flat real-time clock, 1970-01-01 00:05 at UTC+8),
    // turned to UTC+7: the clock keeps the date the panel showed, not the
    // day before that the new zone reads at that moment.
    void offsetAloneKeepsTheShownDate()
    {
        const QString clockFile = krtest::sysroot() + QStringLiteral("/var/lib/sim/clock-offset");
        const auto restore = qScopeGuard([&] {
            QFile::remove(clockFile);
            qunsetenv("TZ");
        });
        qputenv("TZ", "Etc/GMT-8");
        const QDateTime shown(QDate(1970, 1, 1), QTime(0, 5), Qt::OffsetFromUTC, 8 * 3600);
        {
            QFile f(clockFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray::number(shown.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()) + "\n");
        }
        QCOMPARE(vnmisc_clock_now().date(), shown.date());
        QVERIFY(vnmisc_correct_clock(QDate(), QTime(), 7));
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the clock work to end");
        QCOMPARE(qgetenv("TZ"), QByteArray("Etc/GMT-7"));
        const QDateTime now = vnmisc_clock_now();
        QVERIFY2(now.date() == shown.date() && now.time() >= QTime(0, 5) && now.time() < QTime(0, 10),
                 qPrintable(now.toString(Qt::ISODate) + " | " + commandsSince(m_logStart).join('|')));
    }

    // A slow clock write holds nobody: the caller's event loop runs (a zero
    // timer fires) while the first write waits, and a second change asked
    // meanwhile waits its turn, so the writes never overlap and the last
    // one follows the last time set.
    void slowClockWriteHoldsNobody()
    {
        krtest::StandInGate hwclock(QStringLiteral("/bin/hwclock"));
        QVERIFY(hwclock.isLaid());
        QVERIFY(vnmisc_set_date(2024, 3, 5));
        bool fired = false;
        QStringList seenByTimer;
        QTimer::singleShot(0, [&] {
            fired = true;
            seenByTimer = commandsSince(m_logStart);
        });
        QVERIFY2(krtest::waitFor([&] { return fired; }, 60000), "a zero timer to fire");
        QVERIFY2(seenByTimer.filter("/dev/rtc1").isEmpty(), qPrintable(seenByTimer.join('|')));
        QVERIFY(vnmisc_clock_commands_pending());
        QVERIFY2(krtest::waitFor([&] { return hwclock.hasStarted(); }, 60000), "the first write to start");
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({"async-args run date -s 2024-03-05", "async-line run hwclock -w -f /dev/rtc0"}));

        QVERIFY(vnmisc_set_time_min_sec(7, 5));
        QTest::qWait(300);
        QCOMPARE(commandsSince(m_logStart).size(), 2);
        hwclock.open();
        QVERIFY2(commandsLogged(m_logStart, 6), "both changes' commands");
        QCOMPARE(commandsSince(m_logStart),
                 QStringList({"async-args run date -s 2024-03-05", "async-line run hwclock -w -f /dev/rtc0",
                              "async-line run hwclock -w -f /dev/rtc1", "async-args run date -s 07:05",
                              "async-line run hwclock -w -f /dev/rtc0", "async-line run hwclock -w -f /dev/rtc1"}));
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the queue to empty");
    }
};

KR_TEST_MAIN_CORE(TestVnmisc)
#include "tst_vnmisc.moc"
