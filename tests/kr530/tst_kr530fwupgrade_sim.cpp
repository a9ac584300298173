/*
 * Each case writes an image into the firmware folder, arms the simulated loader with "boot ..."
 * commands, runs the upgrade dialog to its end and then checks its label, the captured messages
 * and the GPIO lines of the command log. One simulator and one radio record serve the whole run,
 * so init() has to put the folder, the loader's faults and the log marks back before each case.
 * The cases that enter the loader finish by waiting for a new battery level, which shows that the
 * board is back in its application for the next one.
 */
#include "../sim/simharness.h"
#include "fwupgradetiming.h"
#include "krtest.h"
#include "messagecapture.h"
#include "uifwupgrade.h"
#include "uifwupgradeform.h"
#include "vradio.h"
#include "vradioloader.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using namespace kr530;
using krtest::MessageCapture;

namespace {

QString firmwareDir() { return krtest::sysroot() + QStringLiteral("/usr/firmware"); }

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is (1792
// + 1) & 0xFF = 1. A block sent twice or out of place therefore shows up in the comparison.
QByteArray pattern(int n)
{
    QByteArray a(n, 0);
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 7 + i / 251) & 0xFF);
    return a;
}

const QStringList kEntryLines = {
    "line run echo 203 \\>/sys/class/gpio/export",
    "line run echo out \\>/sys/class/gpio/gpio203/direction",
    "line run echo 0 \\>/sys/class/gpio/gpio203/value",
    "line run echo 204 \\>/sys/class/gpio/export",
    "line run echo out \\>/sys/class/gpio/gpio204/direction",
    "line run echo 1 \\>/sys/class/gpio/gpio204/value",
    "line run echo 0 \\>/sys/class/gpio/gpio204/value",
    "line run echo 204 \\>/sys/class/gpio/unexport",
    "line run echo 1 \\>/sys/class/gpio/gpio203/value",
    "line run echo 203 \\>/sys/class/gpio/unexport",
};

} // namespace

// The older board's upgrade against the simulated loader: the dialog on the
// device record's loader entry, the board entered through its GPIO lines.
class TestKr530FwUpgradeSim : public QObject
{
    Q_OBJECT

    SimHarness m_sim;
    vradio_t* m_radio = nullptr;
    int m_logStart = 0;

    QString sim(const QString& line) { return m_sim.command(line); }

    // The reader's frames arrive (again): a new battery level is seen.
    bool framesArrive()
    {
        // The level asked for must differ from the present one, or the wait would be met by an old
        // frame. With 61 showing it asks for 62, with anything else for 61.
        const int level = vradio_battery_level() == 61 ? 62 : 61;
        sim(QStringLiteral("battery %1").arg(level));
        return krtest::waitFor([&] { return vradio_battery_level() == level; }, 20000);
    }

    // Runs one upgrade with `name` and waits until the dialog is idle again.
    QString upgrade(UiFwUpgrade& d, const QString& name)
    {
        // A run that outlasts the wait returns a text equal to neither "Done" nor "Failed", so the
        // caller's comparison fails instead of hanging.
        d.upgradeFirmware(name);
        if (!krtest::waitFor([&] { return d.isReady(); }, 120000))
            return QStringLiteral("(still running)");
        return d.ui->label->text();
    }

    QStringList gpioLines() const
    {
        return krtest::commandsSince(m_logStart).filter(QStringLiteral("/sys/class/gpio"));
    }

private slots:
    void initTestCase()
    {
        MessageCapture::install();
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        // Set once for all cases and before any dialog exists. The attempt counts must run out
        // within the 120 s that upgrade() waits, or the failure cases would end as "(still
        // running)".
        fwupgrade_timing_t t;
        t.resetSettleMs = 200;
        t.greetingReads = 500;
        t.greetingRetryMs = 20;
        t.eraseAttempts = 500;
        t.programAttempts = 500;
        t.secondMs = 200;
        t.blockRetries = 3;
        setFwUpgradeTiming(t);
        m_radio = vradio_create("/dev/i2c-0", 0x72);
        QVERIFY(m_radio);
        QVERIFY(framesArrive());
    }

    void cleanupTestCase() { vradio_destroy(m_radio); }

    void init()
    {
        QDir(firmwareDir()).removeRecursively();
        QDir().mkpath(firmwareDir());
        // The simulator keeps its settings from case to case, so each fault that a case can arm is
        // switched off here.
        sim(QStringLiteral("boot silent off"));
        sim(QStringLiteral("boot wrong 0"));
        sim(QStringLiteral("boot mute r off"));
        sim(QStringLiteral("boot mute p off"));
        sim(QStringLiteral("boot timeout 5000"));
        // Marked last, so that gpioLines() sees only what the case itself causes.
        m_logStart = krtest::commandLog().size();
        MessageCapture::clear();
    }

    // A whole image arrives equal to the file at "boot expect"; the GPIO
    // lines run in order; frames resume.
    void wholeImage()
    {
        // 5000 bytes end in a partly filled XMODEM block at either usual size: 8 bytes over 39
        // blocks of 128, or 904 over 4 of 1024.
        const QByteArray image = pattern(5000);
        QFile f(firmwareDir() + QStringLiteral("/new.vnf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        // The file is closed first so that the simulator reads it complete. The path leaves out
        // the sysroot that firmwareDir() puts in front.
        QCOMPARE(sim(QStringLiteral("boot expect /usr/firmware/new.vnf")), QStringLiteral("OK"));
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        QVERIFY2(upgrade(d, QStringLiteral("new.vnf")) == QStringLiteral("Firmware Upgrade: Done"),
                 qPrintable(MessageCapture::messages().filter(QRegularExpression("IAP|ack|xmodem|uart")).join('\n')
                            + m_sim.value(QStringLiteral("boot status"))));
        QCOMPARE(gpioLines(), kEntryLines);
        QVERIFY(MessageCapture::contains(QStringLiteral("start IAP ok")));
        QVERIFY(MessageCapture::contains(QStringLiteral("xmodem started")));
        QVERIFY2(m_sim.value(QStringLiteral("boot status")).contains(QStringLiteral("result=match")),
                 qPrintable(m_sim.value(QStringLiteral("boot status"))));
        QVERIFY(framesArrive());
    }

    // Three wrong bytes before the 'A': three "wrong ack," lines, then on.
    void wrongGreetingsFirst()
    {
        QFile f(firmwareDir() + QStringLiteral("/w.vnf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pattern(100));
        f.close();
        sim(QStringLiteral("boot wrong 3"));
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        QCOMPARE(upgrade(d, QStringLiteral("w.vnf")), QStringLiteral("Firmware Upgrade: Done"));
        QCOMPARE(MessageCapture::messages().filter(QStringLiteral("wrong ack,")).size(), 3);
        QVERIFY(framesArrive());
    }

    void failures_data()
    {
        // The faults stop the upgrade at successive stages: before the greeting, at the erase, and
        // at the program request after it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("no greeting") << "boot silent on" << "IAP timeout";
        QTest::newRow("erase unanswered") << "boot mute r" << "IAP failed, can't erase flash";
        QTest::newRow("program unanswered") << "boot mute p" << "IAP failed, can't start xmodem";
    }
    // Each failure: its line, the result -1 and "Failed"; the board's
    // frames come back (the loader restarts the application).
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFile f(firmwareDir() + QStringLiteral("/x.vnf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pattern(100));
        f.close();
        sim(fault);
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QCOMPARE(upgrade(d, QStringLiteral("x.vnf")), QStringLiteral("Firmware Upgrade: Failed"));
        QVERIFY2(MessageCapture::contains(line), qPrintable(MessageCapture::messages().join('\n')));
        if (fault == QLatin1String("boot silent on"))
            QVERIFY(MessageCapture::contains(QStringLiteral("start xmodem failed!")));
        // The GPIO entry is complete even in a failed run, because the faults only take effect
        // once the loader is being spoken to.
        QCOMPARE(gpioLines(), kEntryLines);
        // On this board a failure shows in the label alone: no suspend signal, no failed state and
        // no message label.
        QCOMPARE(suspend.count(), 0);
        QVERIFY(!d.hasFailed());
        QVERIFY(d.ui->labelMessage->isHidden());
        QVERIFY(framesArrive());
    }

    // Nothing in the firmware folder: UPGRADE does nothing.
    void emptyFolder()
    {
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        // The click goes through the button's own handler, unlike upgrade(). The dialog must be
        // idle straight after it, and without GPIO lines the board has not been taken out of its
        // application.
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QVERIFY(gpioLines().isEmpty());
        QCOMPARE(d.ui->listView->model()->rowCount(), 0);
    }
};

KR_TEST_MAIN_GUI(TestKr530FwUpgradeSim)
#include "tst_kr530fwupgrade_sim.moc"
