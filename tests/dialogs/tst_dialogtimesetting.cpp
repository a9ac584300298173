#include "dialogexecutecmd.h"
#include "dialogtest.h"
#include "dialogtimesetting.h"
#include "standingate.h"
#include "systemmenuopeners.h"
#include "translations.h"
#include "vradiosystemsetting.h"
#include "vnmisc.h"
#include "vvirtualkeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>

#include <memory>

using namespace dlgtest;

namespace {

QString profilePath() { return VPaths::map(QStringLiteral("/etc/profile")); }

void writeProfile(const QByteArray& text)
{
    QFile f(profilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), qint64(text.size()));
}

QByteArray readProfile()
{
    QFile f(profilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Command-log entries from `from` on, each as its form, status and argv
// (one argument per element, so a blank inside one stays visible).
QList<QStringList> commandsSince(int from)
{
    QList<QStringList> out;
    const QStringList lines = krtest::commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1);
    return out;
}

QStringList programsSince(int from)
{
    QStringList out;
    for (const QStringList& c : commandsSince(from))
        out << c.mid(2).join(QLatin1Char(' '));
    return out;
}

void turn(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

QStringList labelTexts(DialogTimeSetting* d)
{
    QStringList out;
    for (QLabel* l : d->valueLabels())
        out << l->text();
    return out;
}

// Gives the label the focus and selects it with Enter, as the operator does.
void selectByEnter(DialogTimeSetting* d, int index)
{
    d->valueLabels().at(index)->setFocus(Qt::OtherFocusReason);
    tapKey(d, Qt::Key_Enter);
}

// The date stand-in's record: the zone of each call, a tab, its arguments.
QStringList dateCalls()
{
    return QString::fromUtf8(krtest::readSysrootFile("/var/log/date-tz.log")).split('\n', Qt::SkipEmptyParts);
}

// Sets the simulated radio's clock (the date stand-in's) to `moment`.
bool setSimulatedClock(const QDateTime& moment)
{
    const qint64 offset = moment.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch();
    return krtest::writeSysrootFile("/var/lib/sim/clock-offset", QByteArray::number(offset) + '\n');
}

// A moment that kept a time of day: read at `base` or up to five minutes
// later (the clock runs on while the test does).
bool keptFrom(const QTime& time, const QTime& base)
{
    return time.isValid() && base.secsTo(time) >= 0 && base.secsTo(time) < 300;
}

// One line of the date stand-in's record against its expectation: exact,
// or ending in "~hh:mm" for a time of day kept from hh:mm:00 on.
bool callMatches(const QString& call, const QString& expected)
{
    const int kept = expected.indexOf('~');
    if (kept < 0)
        return call == expected;
    const QString prefix = expected.left(kept);
    return call.startsWith(prefix)
        && keptFrom(QTime::fromString(call.mid(prefix.size()), QStringLiteral("hh:mm:ss")),
                    QTime::fromString(expected.mid(kept + 1), QStringLiteral("hh:mm")));
}

QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

bool logged(const QString& text)
{
    for (const QString& m : g_messages)
        if (m.contains(text))
            return true;
    return false;
}

} // namespace

class TestDialogTimeSetting : public QObject
{
    Q_OBJECT
    int logStart = 0;

private slots:
    void init()
    {
        // The clock commands run after the dialog has closed: an earlier
        // case's are done before this one counts.
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000),
                 "the earlier clock commands to end");
        qunsetenv("TZ");
        // The simulated clock is the host's again.
        QFile::remove(krtest::sysroot() + "/var/lib/sim/clock-offset");
        writeProfile("# profile\nexport PATH=/bin:/usr/bin\nexport TZ=Etc/GMT-8\nalias ll='ls -l'\n");
        logStart = krtest::commandLog().size();
        g_messages.clear();
        g_previous = qInstallMessageHandler(captureMessage);
    }
    void cleanup()
    {
        qInstallMessageHandler(g_previous);
        qunsetenv("TZ");
    }

    void offsetFromTz_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<int>("hours");
        QTest::newRow("east") << "Etc/GMT-8" << 8;
        QTest::newRow("west") << "Etc/GMT+5" << -5;
        QTest::newRow("UTC") << "Etc/GMT+0" << 0;
        QTest::newRow("not a number") << "Europe/Berlin" << 0;
        QTest::newRow("empty: local offset") << "" << 3;
        QTest::newRow("east limit") << "Etc/GMT-14" << 14;
        QTest::newRow("below -14 wraps") << "Etc/GMT-15" << -12;
        QTest::newRow("west limit") << "Etc/GMT+12" << -12;
        QTest::newRow("13 wraps") << "Etc/GMT+13" << 14;
        QTest::newRow("far west wraps") << "Etc/GMT+99" << 14;
    }
    void offsetFromTz()
    {
        QFETCH(QString, tz);
        QFETCH(int, hours);
        QCOMPARE(DialogTimeSetting::utcOffsetFromTz(tz, 3), hours);
    }

    void formAndEnvironmentAtOpening()
    {
        qputenv("TZ", "Etc/GMT-8");
        DialogTimeSetting d;
        QCOMPARE(d.geometry(), QRect(0, 0, 800, 480));
        for (const char* name : {"labelTitle", "labelYear", "labelMouth", "labelDay", "labelHour", "labelMinute",
                                 "labelUTCOffset", "lineEditNtpServer1", "lineEditNtpServer2", "pushButtonUpdate",
                                 "pushButtonCancel", "pushButtonOk", "gridLayoutWidget", "gridLayoutWidget_2"})
            QVERIFY2(d.form(name), name);
        QCOMPARE(d.valueLabels().at(5)->text(), QStringLiteral("+8"));
        QCOMPARE(d.displayDate().offsetFromUtc(), 8 * 3600);
        QCOMPARE(d.selectedLabel(), -1);
        QCOMPARE(d.focusWidget(), d.form("labelYear"));
        for (const char* name : {"pushButtonUpdate", "pushButtonCancel", "pushButtonOk"})
            QCOMPARE(d.form(name)->focusPolicy(), Qt::NoFocus);
        d.setNtpServer(0, "a.example");
        d.setNtpServer(1, "b.example");
        QCOMPARE(d.ntpServer(0), QStringLiteral("a.example"));
        QCOMPARE(d.ntpServer(1), QStringLiteral("b.example"));
    }

    void chineseTexts()
    {
        initTranslations();
        QTranslator zh;
        QVERIFY(zh.load(":/zh_CN.qm"));
        QVERIFY(qApp->installTranslator(&zh));
        DialogTimeSetting d;
        qApp->removeTranslator(&zh);
        QCOMPARE(static_cast<QLabel*>(d.form("labelTitle"))->text(), QString::fromUtf8(" 时间设置"));
        QCOMPARE(static_cast<QPushButton*>(d.form("pushButtonUpdate"))->text(), QString::fromUtf8("NTP\n更新"));
        QCOMPARE(static_cast<QPushButton*>(d.form("pushButtonOk"))->text(), QString::fromUtf8("确定"));
        QCOMPARE(static_cast<QPushButton*>(d.form("pushButtonCancel"))->text(), QString::fromUtf8("取消"));
        QCOMPARE(static_cast<QLabel*>(d.form("labelUTCOffsetTitle"))->text(), QString::fromUtf8("UTC\n偏移"));
        QCOMPARE(static_cast<QLabel*>(d.form("labelNtpServer2"))->text(), QString::fromUtf8("NTP 服务器2"));
    }

    // label: 0 year .. 5 offset; the start is shown with offset +start's.
    void knob_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QStringList>("shown");   // year, month, day, hour, minute, offset

        const auto at = [](int y, int mo, int d, int h, int mi, int off) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, 37), Qt::OffsetFromUTC, off * 3600);
        };
        QTest::newRow("offset +14 up wraps to -12")
            << at(2024, 5, 6, 7, 8, 14) << 5 << -1 << QStringList{"2024", "05", "06", "07", "08", "-12"};
        QTest::newRow("offset -12 down wraps to +14")
            << at(2024, 5, 6, 7, 8, -12) << 5 << 1 << QStringList{"2024", "05", "06", "07", "08", "+14"};
        QTest::newRow("offset +8 up to +9")
            << at(2024, 5, 6, 7, 8, 8) << 5 << -1 << QStringList{"2024", "05", "06", "07", "08", "+9"};
        QTest::newRow("hour 23 up to 0, same date")
            << at(2024, 12, 31, 23, 8, 0) << 3 << -1 << QStringList{"2024", "12", "31", "00", "08", "+0"};
        QTest::newRow("hour 0 down to 23, same date")
            << at(2024, 1, 1, 0, 8, 0) << 3 << 1 << QStringList{"2024", "01", "01", "23", "08", "+0"};
        QTest::newRow("hour far up stops at 0")
            << at(2024, 1, 1, 22, 8, 0) << 3 << -5 << QStringList{"2024", "01", "01", "00", "08", "+0"};
        QTest::newRow("minute 59 up to 0")
            << at(2024, 1, 1, 10, 59, 0) << 4 << -1 << QStringList{"2024", "01", "01", "10", "00", "+0"};
        QTest::newRow("31 Jan plus a month, leap year")
            << at(2024, 1, 31, 10, 0, 1) << 1 << -1 << QStringList{"2024", "02", "29", "10", "00", "+1"};
        QTest::newRow("31 Jan plus a month")
            << at(2023, 1, 31, 10, 0, 1) << 1 << -1 << QStringList{"2023", "02", "28", "10", "00", "+1"};
        QTest::newRow("day carries into the year")
            << at(2023, 12, 31, 10, 0, 0) << 2 << -1 << QStringList{"2024", "01", "01", "10", "00", "+0"};
        QTest::newRow("29 Feb minus a year")
            << at(2024, 2, 29, 10, 0, 0) << 0 << 1 << QStringList{"2023", "02", "28", "10", "00", "+0"};
        // The date cells stop at the days the clock takes: 2001 to 2037.
        QTest::newRow("year 2037 up stops")
            << at(2037, 6, 1, 10, 0, 0) << 0 << -1 << QStringList{"2037", "06", "01", "10", "00", "+0"};
        QTest::newRow("31 Dec 2037 plus a day stops")
            << at(2037, 12, 31, 10, 0, 0) << 2 << -1 << QStringList{"2037", "12", "31", "10", "00", "+0"};
        QTest::newRow("December 2037 plus a month stops")
            << at(2037, 12, 5, 10, 0, 0) << 1 << -1 << QStringList{"2037", "12", "05", "10", "00", "+0"};
        QTest::newRow("1 Jan 2001 minus a day stops")
            << at(2001, 1, 1, 10, 0, 0) << 2 << 1 << QStringList{"2001", "01", "01", "10", "00", "+0"};
        QTest::newRow("a 1970 clock up a year comes to 2001")
            << at(1970, 1, 1, 10, 0, 0) << 0 << -1 << QStringList{"2001", "01", "01", "10", "00", "+0"};
    }
    void knob()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, label);
        QFETCH(int, delta);
        QFETCH(QStringList, shown);

        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.setDisplayDate(start);
        selectByEnter(&d, label);
        QCOMPARE(d.selectedLabel(), label);
        turn(&d, delta);
        QCOMPARE(labelTexts(&d), shown);
        QCOMPARE(d.displayDate().time().second(), 0);
        QCOMPARE(d.displayDate().offsetFromUtc(), shown.last().toInt() * 3600);
        // Enter again lets go: the knob walks the fields once more.
        tapKey(&d, Qt::Key_Enter);
        QCOMPARE(d.selectedLabel(), -1);
        turn(&d, delta);
        QCOMPARE(labelTexts(&d), shown);
    }

    void selectionStyles()
    {
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        selectByEnter(&d, 2);
        const QList<QLabel*> labels = d.valueLabels();
        QVERIFY(labels.at(2)->styleSheet().contains("color:rgb(0,255,0)"));
        for (int i : {0, 1, 3, 4, 5})
            QVERIFY(labels.at(i)->styleSheet().contains("color:white"));
        tapKey(&d, Qt::Key_Enter);
        QVERIFY(labels.at(2)->styleSheet().contains("color:white"));
    }

    void knobWalksTheFieldsWhenNothingIsSelected()
    {
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QStringList before = labelTexts(&d);
        const QStringList expected = {"labelMouth", "labelDay", "labelHour", "labelMinute", "labelUTCOffset",
                                      "lineEditNtpServer1", "lineEditNtpServer2", "labelYear"};
        for (const QString& name : expected) {
            turn(&d, -1);   // forwards, as Tab
            QTRY_COMPARE(d.focusWidget() ? d.focusWidget()->objectName() : QString(), name);
        }
        turn(&d, 1);   // backwards, as Shift+Tab, across the wrap
        QTRY_COMPARE(d.focusWidget()->objectName(), QStringLiteral("lineEditNtpServer2"));
        turn(&d, 0);
        QCoreApplication::processEvents();
        QCOMPARE(d.focusWidget()->objectName(), QStringLiteral("lineEditNtpServer2"));
        QCOMPARE(labelTexts(&d), before);
        QCOMPARE(d.selectedLabel(), -1);
    }

    void enterInAServerFieldOpensTheKeyboard()
    {
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.setNtpServer(1, "pool.ntp.org");
        d.form("lineEditNtpServer2")->setFocus(Qt::OtherFocusReason);
        QRect geometry;
        QTimer::singleShot(0, &d, [&] {
            auto* keyboard = d.findChild<QDialog*>();
            QVERIFY(keyboard);
            geometry = keyboard->geometry();
            keyboard->reject();
        });
        tapKey(&d, Qt::Key_Enter);
        QCOMPARE(geometry.topLeft(), QPoint(5, 239));
        QCOMPARE(d.selectedLabel(), -1);
        QCOMPARE(d.ntpServer(1), QStringLiteral("pool.ntp.org"));
    }

    // Once the keyboard closes the panel is active again and the field shows
    // its focus frame: the knob walks on from it and ENTER opens the field seen.
    void keyboardGivesTheFocusBack()
    {
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::setActiveWindow(&d);
        QTRY_VERIFY(d.isActiveWindow());
        d.setNtpServer(0, "first.example");
        d.setNtpServer(1, "second.example");
        auto* server1 = static_cast<QLineEdit*>(d.form("lineEditNtpServer1"));
        auto* server2 = static_cast<QLineEdit*>(d.form("lineEditNtpServer2"));
        server2->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(server2->hasFocus());

        QString typedInto;
        const auto closeKeyboard = [&] {
            auto* keyboard = d.findChild<VVirtualKeyboard*>();
            QVERIFY(keyboard);
            QVERIFY(keyboard->isVisible());
            typedInto = keyboard->findChild<QLineEdit*>()->text();
            keyboard->findChild<QPushButton*>("F5")->click();
        };
        QTimer::singleShot(0, &d, closeKeyboard);
        tapKey(&d, Qt::Key_Enter);
        QCOMPARE(typedInto, QStringLiteral("second.example"));
        QTRY_VERIFY(d.isActiveWindow());
        QTRY_VERIFY(server2->hasFocus());

        // The knob (turned up: backwards) moves the frame to the first server.
        turn(&d, 1);
        QTRY_VERIFY(server1->hasFocus());
        QTimer::singleShot(0, &d, closeKeyboard);
        tapKey(&d, Qt::Key_Enter);
        QCOMPARE(typedInto, QStringLiteral("first.example"));
        QTRY_VERIFY(server1->hasFocus());
    }

    // A field reached by the knob keeps its text: the keyboard types after it.
    void knobThenKeyboardAppendsToAServerField_data()
    {
        QTest::addColumn<int>("steps");   // knob steps from the year label
        QTest::addColumn<int>("field");
        QTest::newRow("forwards to server 1") << -6 << 0;
        QTest::newRow("backwards to server 2") << 1 << 1;
    }
    void knobThenKeyboardAppendsToAServerField()
    {
        QFETCH(int, steps);
        QFETCH(int, field);
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.setNtpServer(field, "0.pool.ntp.org");
        const char* name = field == 0 ? "lineEditNtpServer1" : "lineEditNtpServer2";
        auto* edit = static_cast<QLineEdit*>(d.form(name));
        for (int i = 0; i < qAbs(steps); ++i) {
            const QWidget* before = d.focusWidget();
            turn(&d, steps < 0 ? -1 : 1);
            QTRY_VERIFY(d.focusWidget() != before);
        }
        QCOMPARE(d.focusWidget(), edit);
        QVERIFY(!edit->hasSelectedText());
        QCOMPARE(edit->cursorPosition(), edit->text().size());

        // Type a blank and an x on the keyboard (SPACE is the 40th key of
        // the digits set, x the 50th of the letters), then close it.
        QTimer::singleShot(0, &d, [&] {
            auto* keyboard = d.findChild<VVirtualKeyboard*>();
            QVERIFY(keyboard);
            const auto click = [keyboard](const char* object) {
                auto* b = keyboard->findChild<QPushButton*>(QString::fromLatin1(object));
                QVERIFY(b);
                b->click();
            };
            click("F1");   // digits and punctuation
            click(" ");
            click("F1");   // IPv4
            click("F1");   // letters
            click("x");
            QTimer::singleShot(0, keyboard, [keyboard] { keyboard->findChild<QPushButton*>("F5")->click(); });
        });
        tapKey(&d, Qt::Key_Enter);
        QTRY_COMPARE(d.ntpServer(field), QStringLiteral("0.pool.ntp.org x"));
    }

    // The profile as written, how the offset label reads, and what must follow.
    void accept_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QByteArray>("expected");   // the profile afterwards
        QTest::addColumn<QString>("message");       // logged; empty: the zone was set

        const QByteArray rest = "export PATH=/bin\nalias ll='ls -l'\n";
        QTest::newRow("unchanged zone written back")
            << QByteArray("export PATH=/bin\nexport TZ=Etc/GMT-8\n") << "+8"
            << QByteArray("export PATH=/bin\nexport TZ=Etc/GMT-8\n") << "";
        QTest::newRow("TZ line first") << QByteArray("export TZ=Etc/GMT-8\n" + rest) << "+9"
                                       << QByteArray("export TZ=Etc/GMT-9\n" + rest) << "";
        QTest::newRow("west") << QByteArray(rest + "export TZ=UTC") << "-5" << QByteArray(rest + "export TZ=Etc/GMT+5")
                              << "";
        QTest::newRow("no TZ line") << rest << "+9" << rest << "ERROR:can't found environment variable \"TZ\"";
        QTest::newRow("empty profile") << QByteArray() << "+9" << QByteArray() << "is empty";
        QTest::newRow("+15 is invalid") << QByteArray("export TZ=Etc/GMT-8\n") << "+15"
                                        << QByteArray("export TZ=Etc/GMT-8\n") << "ERROR: invalid utc offset, -15";
        QTest::newRow("offset not a number") << QByteArray("export TZ=Etc/GMT-8\n") << "x"
                                             << QByteArray("export TZ=Etc/GMT-8\n")
                                             << "ERROR: can't get utc offset";
    }
    void accept()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, offset);
        QFETCH(QByteArray, expected);
        QFETCH(QString, message);
        writeProfile(profile);

        DialogTimeSetting d;
        d.setDisplayDate(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 2 * 3600));
        d.valueLabels().at(5)->setText(offset);
        tapKey(&d, Qt::Key_F5);
        QCOMPARE(d.result(), int(QDialog::Accepted));

        QCOMPARE(readProfile(), expected);
        QStringList programs = {"date -s 2025-03-04 05:06:07", "hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"};
        if (message.isEmpty()) {
            programs.prepend("source /etc/profile");
            programs.prepend("sync");
            QCOMPARE(qgetenv("TZ"), QByteArray("Etc/GMT") + QString::asprintf("%+2d", -offset.toInt()).toLatin1());
        } else {
            QVERIFY2(logged(message), qPrintable(g_messages.join('|')));
            QVERIFY(qgetenv("TZ").isEmpty());
        }
        QVERIFY2(krtest::waitFor([&] { return programsSince(logStart).size() >= programs.size(); }, 60000),
                 "the clock commands");
        QCOMPARE(programsSince(logStart), programs);
        // The date and time are one argument of the date command.
        const QStringList date = commandsSince(logStart).at(programs.size() - 3);
        QCOMPARE(date.first(), QStringLiteral("async-args"));
        QCOMPARE(date.last(), QStringLiteral("2025-03-04 05:06:07"));
    }

    void cancelChangesNothing()
    {
        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        selectByEnter(&d, 5);
        turn(&d, -1);
        tapKey(&d, Qt::Key_F4);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(programsSince(logStart).isEmpty());
        QVERIFY(readProfile().contains("export TZ=Etc/GMT-8\n"));
    }

    void ntpUpdate_data()
    {
        QTest::addColumn<QString>("server1");
        QTest::addColumn<QString>("server2");
        QTest::addColumn<QList<QStringList>>("calls");   // argv of each utpdate call

        QTest::newRow("both empty: nothing") << "" << "" << QList<QStringList>();
        QTest::newRow("one empty field still runs both")
            << "pool.ntp.org" << "" << QList<QStringList>{{"utpdate", "-u", "pool.ntp.org"}, {"utpdate", "-u"}};
        QTest::newRow("a name is one argument, never a shell line")
            << "pool.ntp.org; touch x" << "$(touch y)"
            << QList<QStringList>{{"utpdate", "-u", "pool.ntp.org; touch x"}, {"utpdate", "-u", "$(touch y)"}};
    }
    void ntpUpdate()
    {
        QFETCH(QString, server1);
        QFETCH(QString, server2);
        QFETCH(QList<QStringList>, calls);

        DialogTimeSetting d;
        d.setNtpServer(0, server1);
        d.setNtpServer(1, server2);
        d.setDisplayDate(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::OffsetFromUTC, 0));
        tapKey(&d, Qt::Key_F1);   // the box runs modally and closes itself
        QList<QStringList> argv;
        const QList<QStringList> commands = commandsSince(logStart);
        for (const QStringList& c : commands.mid(0, calls.size()))
            argv << c.mid(2);
        QCOMPARE(argv, calls);
        for (const QStringList& c : commands.mid(0, calls.size()))
            QCOMPARE(c.first(), QStringLiteral("async-args"));
        // The real-time clocks follow an update, before the box closes.
        if (!calls.isEmpty())
            QCOMPARE(programsSince(logStart).mid(calls.size()),
                     QStringList({"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"}));
        else
            QCOMPARE(commands.size(), 0);
        QVERIFY(!QFile::exists(krtest::sysroot() + "/x") && !QFile::exists(krtest::sysroot() + "/y"));
        // After an update the dialog shows the clock again.
        QCOMPARE(d.displayDate().date() == QDate(2001, 2, 3), calls.isEmpty());
    }

    // Clock work a CAT client asked for waits in the clock's queue (its first
    // date held at the gate) while the panel is opened: the panel shows the
    // clock and zone from before it. OK writes only the fields turned (each
    // up by one), so the CAT's date, time and zone stay unless the operator
    // changed them, and what the operator changed comes last: a new day
    // keeps the CAT's time of day, a new zone the CAT's local clock.
    void okAfterQueuedCatWrites_data()
    {
        QTest::addColumn<QList<int>>("turned");   // label indices
        QTest::addColumn<QString>("zone");        // in force at the end
        enum { Year, Month, Day, Hour, Minute, Offset };
        QTest::newRow("nothing changed") << QList<int>() << "Etc/GMT-5";
        QTest::newRow("minute") << QList<int>{Minute} << "Etc/GMT-5";
        QTest::newRow("day") << QList<int>{Day} << "Etc/GMT-5";
        QTest::newRow("day and hour") << QList<int>{Day, Hour} << "Etc/GMT-5";
        QTest::newRow("offset") << QList<int>{Offset} << "Etc/GMT+2";
    }
    void okAfterQueuedCatWrites()
    {
        QFETCH(QList<int>, turned);
        QFETCH(QString, zone);
        writeProfile("# profile\nexport TZ=Etc/GMT+3\n");
        qputenv("TZ", "Etc/GMT+3");
        QFile::remove(krtest::sysroot() + "/var/log/date-tz.log");
        krtest::StandInGate date("/bin/date");
        QVERIFY(date.isLaid());
        // As the window's CAT slots ask for them.
        QVERIFY(vnmisc_set_date(2026, 12, 15));
        QVERIFY(vnmisc_set_time_min_sec(7, 45));
        QVERIFY(vnmisc_set_utc_offset_hhmm(500));
        QVERIFY2(krtest::waitFor([&] { return date.hasStarted(); }, 60000), "the CAT's date to reach the gate");

        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.valueLabels().at(5)->text(), QStringLiteral("-3"));
        for (int label : turned) {
            selectByEnter(&d, label);
            turn(&d, -1);
            tapKey(&d, Qt::Key_Enter);   // selects none again
        }
        const QStringList shown = labelTexts(&d);
        const QString day = shown.mid(0, 3).join('-');
        const QString time = shown.at(3) + ':' + shown.at(4);
        QStringList expected = {"Etc/GMT+3\t-s 2026-12-15", "Etc/GMT+3\t-s 07:45"};
        const bool dayTurned = turned.contains(2);
        const bool timeTurned = turned.contains(3) || turned.contains(4);
        // The CAT's clock reads 15:45 at UTC+5 when the operator's turn
        // comes; what the operator did not change is kept from it.
        if (dayTurned && timeTurned)
            expected << zone + "\t-s " + day + ' ' + time + ":00";
        else if (dayTurned)
            expected << zone + "\t-s " + day + " ~15:45";
        else if (timeTurned)
            expected << zone + "\t-s " + time;
        else if (turned.contains(5))
            expected << zone + "\t-s 2026-12-15 ~15:45";
        tapKey(&d, Qt::Key_F5);
        QCOMPARE(d.result(), int(QDialog::Accepted));

        date.open();
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the clock's queue");
        const QStringList recorded = dateCalls();
        QVERIFY2(recorded.size() == expected.size(), qPrintable(recorded.join('|')));
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(callMatches(recorded.at(i), expected.at(i)), qPrintable(recorded.join('|')));
        QCOMPARE(readProfile(), "# profile\nexport TZ=" + zone.toLatin1() + "\n");
        QCOMPARE(qgetenv("TZ"), zone.toLatin1());
    }

    // OK writes what the operator changed (each field turned up by one) and
    // keeps the rest of the clock as it reads when the write's turn comes in
    // the clock's queue: a new day keeps the time of day, a new zone keeps
    // the local date and time (the panel's hour and minute, now in the new
    // zone), and a CAT time held ahead in the queue is kept unless the
    // operator set the time. The clock starts at 10:20 on 15 December 2026,
    // UTC-3; `calls` is the date stand-in's record, "%T" the panel's hour
    // and minute, "~hh:mm" a time of day kept from hh:mm:00.
    void okKeepsWhatWasNotChanged_data()
    {
        QTest::addColumn<QList<int>>("turned");   // label indices
        QTest::addColumn<bool>("catTimeAhead");   // 07:45, held ahead at the gate
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("zone");        // in force at the end
        QTest::addColumn<QString>("clock");       // the clock at the end: "yyyy-MM-dd", then "~hh:mm" or "%T"
        enum { Year, Month, Day, Hour, Minute, Offset };
        const QString cat = QStringLiteral("Etc/GMT+3\t-s 07:45");
        QTest::newRow("day") << QList<int>{Day} << false << QStringList{"Etc/GMT+3\t-s 2026-12-16 ~10:20"}
                             << "Etc/GMT+3" << "2026-12-16 ~10:20";
        QTest::newRow("minute") << QList<int>{Minute} << false << QStringList{"Etc/GMT+3\t-s %T"} << "Etc/GMT+3"
                                << "2026-12-15 %T";
        QTest::newRow("offset") << QList<int>{Offset} << false << QStringList{"Etc/GMT+2\t-s 2026-12-15 ~10:20"}
                                << "Etc/GMT+2" << "2026-12-15 ~10:20";
        QTest::newRow("day and offset") << QList<int>{Day, Offset} << false
                                        << QStringList{"Etc/GMT+2\t-s 2026-12-16 ~10:20"} << "Etc/GMT+2"
                                        << "2026-12-16 ~10:20";
        QTest::newRow("day, CAT time ahead") << QList<int>{Day} << true
                                             << QStringList{cat, "Etc/GMT+3\t-s 2026-12-16 ~07:45"} << "Etc/GMT+3"
                                             << "2026-12-16 ~07:45";
        QTest::newRow("minute, CAT time ahead") << QList<int>{Minute} << true
                                                << QStringList{cat, "Etc/GMT+3\t-s %T"} << "Etc/GMT+3"
                                                << "2026-12-15 %T";
        QTest::newRow("offset, CAT time ahead") << QList<int>{Offset} << true
                                                << QStringList{cat, "Etc/GMT+2\t-s 2026-12-15 ~07:45"}
                                                << "Etc/GMT+2" << "2026-12-15 ~07:45";
        QTest::newRow("day and offset, CAT time ahead")
            << QList<int>{Day, Offset} << true << QStringList{cat, "Etc/GMT+2\t-s 2026-12-16 ~07:45"}
            << "Etc/GMT+2" << "2026-12-16 ~07:45";
    }
    void okKeepsWhatWasNotChanged()
    {
        QFETCH(QList<int>, turned);
        QFETCH(bool, catTimeAhead);
        QFETCH(QStringList, calls);
        QFETCH(QString, zone);
        QFETCH(QString, clock);
        writeProfile("# profile\nexport TZ=Etc/GMT+3\n");
        qputenv("TZ", "Etc/GMT+3");
        QFile::remove(krtest::sysroot() + "/var/log/date-tz.log");
        krtest::StandInGate date("/bin/date");
        QVERIFY(date.isLaid());
        QVERIFY(setSimulatedClock(QDateTime(QDate(2026, 12, 15), QTime(10, 20), Qt::OffsetFromUTC, -3 * 3600)));
        if (catTimeAhead) {
            QVERIFY(vnmisc_set_time_min_sec(7, 45));   // as the window's CAT slot asks
            QVERIFY2(krtest::waitFor([&] { return date.hasStarted(); }, 60000), "the CAT's time to reach the gate");
        }

        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(labelTexts(&d).mid(0, 3), QStringList({"2026", "12", "15"}));
        for (int label : turned) {
            selectByEnter(&d, label);
            turn(&d, -1);
            tapKey(&d, Qt::Key_Enter);   // selects none again
        }
        const QStringList shown = labelTexts(&d);
        const QString shownTime = shown.at(3) + ':' + shown.at(4);
        tapKey(&d, Qt::Key_F5);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        date.open();
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the clock's queue");

        const QStringList recorded = dateCalls();
        QVERIFY2(recorded.size() == calls.size(), qPrintable(recorded.join('|')));
        for (int i = 0; i < calls.size(); ++i)
            QVERIFY2(callMatches(recorded.at(i), QString(calls.at(i)).replace("%T", shownTime)),
                     qPrintable(recorded.join('|')));
        // Both real-time clocks follow the last write.
        QCOMPARE(programsSince(logStart).mid(programsSince(logStart).size() - 2),
                 QStringList({"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"}));
        QCOMPARE(qgetenv("TZ"), zone.toLatin1());
        QCOMPARE(readProfile(), "# profile\nexport TZ=" + zone.toLatin1() + "\n");

        // The clock as the stand-in left it, in the zone now in force.
        const QDateTime now = vnmisc_clock_now();
        const QString seen = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss t"));
        const QString end = QString(clock).replace("%T", "~" + shownTime);
        QVERIFY2(now.date() == QDate::fromString(end.left(10), Qt::ISODate), qPrintable(seen));
        QVERIFY2(keptFrom(now.time(), QTime::fromString(end.mid(12), QStringLiteral("hh:mm"))), qPrintable(seen));
        if (!catTimeAhead) {
            // What the panel showed: its day, hour, minute and offset.
            QCOMPARE(now.toString(QStringLiteral("yyyy,MM,dd")), shown.mid(0, 3).join(','));
            QVERIFY2(keptFrom(now.time(), QTime::fromString(shownTime, QStringLiteral("hh:mm"))), qPrintable(seen));
            QCOMPARE(QString::asprintf("%+2d", now.offsetFromUtc() / 3600), shown.at(5));
        }
    }

    // A clock outside the years the date cells take (a flat real-time
    // clock at 1970, or 2040): the panel shows it as it reads with a notice;
    // a cell other than the date's turned leaves the date as it was: OK
    // writes no date unless the operator turned one, or the offset (the date
    // the panel showed then goes with the time, so the new zone keeps it,
    // not the day it reads at that moment). The clock starts at
    // 10:20, UTC-3; "%T" is the panel's hour and minute, "~hh:mm" a time of
    // day kept from hh:mm:00.
    void okWithTheClockOutOfRange_data()
    {
        QTest::addColumn<QDate>("clockDate");
        QTest::addColumn<int>("turned");
        QTest::addColumn<QStringList>("shownDate");   // after the turn
        QTest::addColumn<QString>("call");            // the date stand-in's one record
        QTest::addColumn<QString>("clock");           // at the end: "yyyy-MM-dd", then "~hh:mm" or "%T"
        enum { Year, Month, Day, Hour, Minute, Offset };
        const QDate flat(1970, 1, 1);
        const QDate late(2040, 6, 15);
        QTest::newRow("1970, minute") << flat << int(Minute) << QStringList{"1970", "01", "01"}
                                      << "Etc/GMT+3\t-s %T" << "1970-01-01 %T";
        QTest::newRow("1970, offset") << flat << int(Offset) << QStringList{"1970", "01", "01"}
                                      << "Etc/GMT+2\t-s 1970-01-01 ~10:20" << "1970-01-01 ~10:20";
        QTest::newRow("2040, minute") << late << int(Minute) << QStringList{"2040", "06", "15"}
                                      << "Etc/GMT+3\t-s %T" << "2040-06-15 %T";
        QTest::newRow("2040, offset") << late << int(Offset) << QStringList{"2040", "06", "15"}
                                      << "Etc/GMT+2\t-s 2040-06-15 ~10:20" << "2040-06-15 ~10:20";
        // Turned by the operator, the date comes into the range and is written.
        QTest::newRow("1970, year") << flat << int(Year) << QStringList{"2001", "01", "01"}
                                    << "Etc/GMT+3\t-s 2001-01-01 ~10:20" << "2001-01-01 ~10:20";
        QTest::newRow("2040, day") << late << int(Day) << QStringList{"2037", "12", "31"}
                                   << "Etc/GMT+3\t-s 2037-12-31 ~10:20" << "2037-12-31 ~10:20";
    }
    void okWithTheClockOutOfRange()
    {
        QFETCH(QDate, clockDate);
        QFETCH(int, turned);
        QFETCH(QStringList, shownDate);
        QFETCH(QString, call);
        QFETCH(QString, clock);
        writeProfile("# profile\nexport TZ=Etc/GMT+3\n");
        qputenv("TZ", "Etc/GMT+3");
        QFile::remove(krtest::sysroot() + "/var/log/date-tz.log");
        QVERIFY(setSimulatedClock(QDateTime(clockDate, QTime(10, 20), Qt::OffsetFromUTC, -3 * 3600)));

        DialogTimeSetting d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWidget* notice = d.form("labelDateNotice");
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY2(qobject_cast<QLabel*>(notice)->text().contains(clockDate.toString(Qt::ISODate)),
                 qPrintable(qobject_cast<QLabel*>(notice)->text()));
        QCOMPARE(labelTexts(&d).mid(0, 3), clockDate.toString(QStringLiteral("yyyy,MM,dd")).split(','));
        selectByEnter(&d, turned);
        turn(&d, -1);
        tapKey(&d, Qt::Key_Enter);
        const QStringList shown = labelTexts(&d);
        QCOMPARE(shown.mid(0, 3), shownDate);
        QCOMPARE(notice->isVisible(), shownDate.first() == clockDate.toString(QStringLiteral("yyyy")));
        const QString shownTime = shown.at(3) + ':' + shown.at(4);
        tapKey(&d, Qt::Key_F5);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the clock's queue");

        const QStringList recorded = dateCalls();
        QVERIFY2(recorded.size() == 1 && callMatches(recorded.first(), QString(call).replace("%T", shownTime)),
                 qPrintable(recorded.join('|')));
        const QDateTime now = vnmisc_clock_now();
        const QString seen = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss t"));
        const QString end = QString(clock).replace("%T", "~" + shownTime);
        QVERIFY2(now.date() == QDate::fromString(end.left(10), Qt::ISODate), qPrintable(seen));
        QVERIFY2(keptFrom(now.time(), QTime::fromString(end.mid(12), QStringLiteral("hh:mm"))), qPrintable(seen));
    }

    // NTP UPDATE after a CAT time still waiting in the clock's queue: the
    // update waits its turn behind it while its box shows, and the real-time
    // clocks follow it, so the clock ends as the update left it. EXIT over
    // the waiting box drops the update and the clock writes that would
    // follow it, and the panel closes.
    void ntpUpdateAfterQueuedCatTime_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("runs after it") << false;
        QTest::newRow("called off while waiting") << true;
    }
    void ntpUpdateAfterQueuedCatTime()
    {
        QFETCH(bool, exit);
        krtest::StandInGate date("/bin/date");
        QVERIFY(date.isLaid());
        QVERIFY(vnmisc_set_time_min_sec(7, 45));
        QVERIFY2(krtest::waitFor([&] { return date.hasStarted(); }, 60000), "the CAT's time to reach the gate");

        DialogTimeSetting d;
        d.setNtpServer(0, "pool.ntp.org");
        d.show();
        bool boxShown = false;
        QTimer onBox;
        connect(&onBox, &QTimer::timeout, &d, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->inherits("DialogExecuteCmd"))
                return;
            boxShown = true;
            onBox.stop();
            if (exit)
                tapKey(box, Qt::Key_F5);
            else
                date.open();
        });
        onBox.start(50);
        tapKey(&d, Qt::Key_F1);   // the box runs modally and closes itself
        onBox.stop();
        date.open();
        QVERIFY(boxShown);
        QCOMPARE(d.isVisible(), !exit);
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 60000), "the clock's queue");
        const QStringList rtc = {"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"};
        QStringList expected = QStringList({"date -s 07:45"}) + rtc;
        if (!exit)
            expected += QStringList({"utpdate -u pool.ntp.org", "utpdate -u"}) + rtc;
        QCOMPARE(programsSince(logStart), expected);
    }

    // The system menu's TIME entry fills the servers from the store and
    // keeps them only when the dialog is accepted.
    void menuEntryKeepsServersOnOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK") << int(Qt::Key_F5) << "ntp.example";
        QTest::newRow("CANCEL") << int(Qt::Key_F4) << "old.example";
    }
    void menuEntryKeepsServersOnOk()
    {
        QFETCH(int, key);
        QFETCH(QString, stored);
        VParamAdmin store;
        store.setParamItem("wparam", "text_ntp_server1", QStringLiteral("old.example"));
        store.setParamItem("wparam", "text_ntp_server2", QStringLiteral("second.example"));
        std::unique_ptr<VRadioSystemSetting> menu(new VRadioSystemSetting(nullptr, &store, 0, 0, 800, 480));
        menu->setOpeners(systemMenuOpeners());
        menu->createMenu({"TIME\nSETTING"});
        QString seen;
        QTimer::singleShot(0, menu.get(), [&] {
            auto* d = menu->findChild<DialogTimeSetting*>();
            QVERIFY(d);
            QVERIFY(QTest::qWaitForWindowExposed(d));
            seen = d->ntpServer(0) + "," + d->ntpServer(1);
            d->setNtpServer(0, "ntp.example");
            tapKey(d, key);
        });
        menu->buttons().at(0)->click();
        QCOMPARE(seen, QStringLiteral("old.example,second.example"));
        QCOMPARE(store.paramItem("wparam", "text_ntp_server1").value.toString(), stored);
        QCOMPARE(store.paramItem("wparam", "text_ntp_server2").value.toString(), QStringLiteral("second.example"));
    }
};

KR_TEST_MAIN_GUI(TestDialogTimeSetting)
#include "tst_dialogtimesetting.moc"
