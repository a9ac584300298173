#include "../../sim/simharness.h"
#include "countdownwatch.h"
#include "fwupgradetiming.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "messagecapture.h"
#include "uifwupgrade.h"
#include "uifwupgradeform.h"
#include "vradio.h"
#include "vradioloader.h"
#include "vsilencenotice.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace kr530;
using krtest::MessageCapture;

namespace {

QString firmwareDir() { return krtest::sysroot() + QStringLiteral("/usr/firmware"); }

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
// device record's loader entry, the board entered through its GPIO lines,
// the older main window (which owns the record) showing what the board does.
class TestKr530FwUpgradeSim : public QObject
{
    Q_OBJECT

    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;
    fwupgrade_timing_t m_timing;
    int m_logStart = 0;

    QString sim(const QString& line) { return m_sim.command(line); }

    // The reader's frames arrive (again): a new battery level is seen.
    bool framesArrive()
    {
        const int level = vradio_battery_level() == 61 ? 62 : 61;
        sim(QStringLiteral("battery %1").arg(level));
        return krtest::waitFor([&] { return vradio_battery_level() == level; }, 20000);
    }

    // Runs one upgrade with `name` and waits until the dialog is idle again.
    QString upgrade(UiFwUpgrade& d, const QString& name)
    {
        d.upgradeFirmware(name);
        if (!krtest::waitFor([&] { return d.isReady(); }, 120000))
            return QStringLiteral("(still running)");
        return d.ui->label->text();
    }

    QStringList gpioLines() const
    {
        return krtest::commandsSince(m_logStart).filter(QStringLiteral("/sys/class/gpio"));
    }

    void writeFirmware(const QString& name, int size)
    {
        QFile f(firmwareDir() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pattern(size));
    }

    bool windowSaysNoReports() const
    {
        return m_w->infoLabel->isVisible() && m_w->infoLabel->text() == VSilenceNotice::text();
    }

private slots:
    void initTestCase()
    {
        MessageCapture::install();
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        m_timing.resetSettleMs = 200;
        m_timing.greetingReads = 500;
        m_timing.greetingRetryMs = 20;
        m_timing.eraseAttempts = 500;
        m_timing.programAttempts = 500;
        m_timing.secondMs = 200;
        m_timing.blockRetries = 3;
        setFwUpgradeTiming(m_timing);
        m_w = kr530test::newWindow();
        m_w->show();
        QVERIFY(m_w->radio);
        QVERIFY(framesArrive());
    }

    void cleanupTestCase() { m_w.reset(); }

    void init()
    {
        QDir(firmwareDir()).removeRecursively();
        QDir().mkpath(firmwareDir());
        sim(QStringLiteral("boot silent off"));
        sim(QStringLiteral("boot wrong 0"));
        sim(QStringLiteral("boot mute r off"));
        sim(QStringLiteral("boot mute p off"));
        sim(QStringLiteral("boot timeout 5000"));
        sim(QStringLiteral("boot nak off"));
        setFwUpgradeTiming(m_timing);
        m_logStart = krtest::commandLog().size();
        MessageCapture::clear();
    }

    // A whole image arrives equal to the file at "boot expect"; the GPIO
    // lines run in order; frames resume.
    void wholeImage()
    {
        const QByteArray image = pattern(5000);
        QFile f(firmwareDir() + QStringLiteral("/new.vnf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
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
        writeFirmware(QStringLiteral("w.vnf"), 100);
        sim(QStringLiteral("boot wrong 3"));
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        QCOMPARE(upgrade(d, QStringLiteral("w.vnf")), QStringLiteral("Firmware Upgrade: Done"));
        QCOMPARE(MessageCapture::messages().filter(QStringLiteral("wrong ack,")).size(), 3);
        QVERIFY(framesArrive());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("keepsLoader");
        QTest::newRow("no greeting") << "boot silent on" << "IAP timeout" << false;
        QTest::newRow("erase unanswered") << "boot mute r" << "IAP failed, can't erase flash" << false;
        QTest::newRow("program unanswered") << "boot mute p" << "IAP failed, can't start xmodem" << true;
    }
    // Each failure: its line, the result -1 and "Failed". Before the erase
    // the board's frames come back (the loader restarts the application);
    // after it the board waits in its loader, the dialog says so and offers
    // RETRY, which (the fault gone) brings the frames back.
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFETCH(bool, keepsLoader);
        writeFirmware(QStringLiteral("x.vnf"), 100);
        sim(fault);
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        d.show();
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QCOMPARE(upgrade(d, QStringLiteral("x.vnf")), QStringLiteral("Firmware Upgrade: Failed"));
        QVERIFY2(MessageCapture::contains(line), qPrintable(MessageCapture::messages().join('\n')));
        if (fault == QLatin1String("boot silent on"))
            QVERIFY(MessageCapture::contains(QStringLiteral("start xmodem failed!")));
        QCOMPARE(gpioLines(), kEntryLines);
        QCOMPARE(suspend.count(), 0);
        QCOMPARE(d.hasFailed(), keepsLoader);
        QCOMPARE(d.ui->labelMessage->isHidden(), !keepsLoader);
        if (keepsLoader) {
            QVERIFY(d.ui->labelMessage->text().contains(QStringLiteral("still in its boot loader")));
            QCOMPARE(d.ui->pushButton_F4->text(), QStringLiteral("RETRY"));
            QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 0; }, 20000));
            sim(fault + QStringLiteral(" off"));
            QCOMPARE(upgrade(d, QStringLiteral("x.vnf")), QStringLiteral("Firmware Upgrade: Done"));
            QVERIFY(d.ui->labelMessage->isHidden());
        }
        QVERIFY(framesArrive());
    }

    // A transfer the loader keeps rejecting after the erase: the dialog says
    // the board stays in its loader, the window that the board sends no
    // reports; RETRY once the loader takes the blocks brings the frames and
    // the window's looks back.
    void failedTransferIsRetried()
    {
        writeFirmware(QStringLiteral("n.vnf"), 3000);
        QCOMPARE(sim(QStringLiteral("boot expect /usr/firmware/n.vnf")), QStringLiteral("OK"));
        QCOMPARE(sim(QStringLiteral("boot nak 2 20")), QStringLiteral("OK"));
        UiFwUpgrade d(m_w.get(), vradio_loader_entry());
        d.show();
        QCOMPARE(upgrade(d, QStringLiteral("n.vnf")), QStringLiteral("Firmware Upgrade: Failed"));
        QVERIFY(d.hasFailed());
        QVERIFY(!d.ui->labelMessage->isHidden());
        QVERIFY(d.ui->labelMessage->text().contains(QStringLiteral("still in its boot loader")));
        QCOMPARE(d.ui->pushButton_F4->text(), QStringLiteral("RETRY"));
        // The loader gives up on the transfer and stays.
        QVERIFY2(krtest::waitFor([&] {
            return m_sim.value(QStringLiteral("boot status")).contains(QStringLiteral("state=command erased=1"));
        }, 30000), qPrintable(m_sim.value(QStringLiteral("boot status"))));
        QVERIFY(krtest::waitFor([&] { return windowSaysNoReports(); }, 20000));
        // Still saying it a while later (the notice is repeated, not a flash).
        QTest::qWait(2500);
        QVERIFY(windowSaysNoReports());

        QCOMPARE(sim(QStringLiteral("boot nak off")), QStringLiteral("OK"));
        d.ui->pushButton_F4->click();
        QVERIFY(!d.isReady());
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 120000));
        QCOMPARE(d.ui->label->text(), QStringLiteral("Firmware Upgrade: Done"));
        QVERIFY(d.ui->labelMessage->isHidden());
        QCOMPARE(d.ui->pushButton_F4->text(), QStringLiteral("UPGRADE"));
        QVERIFY2(m_sim.value(QStringLiteral("boot status")).contains(QStringLiteral("result=match")),
                 qPrintable(m_sim.value(QStringLiteral("boot status"))));
        QVERIFY(framesArrive());
        QVERIFY(krtest::waitFor([&] { return !windowSaysNoReports(); }, 20000));
    }

    void countdown_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("erase");
        QTest::newRow("greeting awaited") << "boot silent on" << false;
        QTest::newRow("erase awaited") << "boot mute r" << true;
    }
    // The title's time-out counts down as fast as the clock runs and the
    // time-out comes when it said, however long the pauses between the
    // wait's reads (here far longer than on the radio).
    void countdown()
    {
        QFETCH(QString, fault);
        QFETCH(bool, erase);
        fwupgrade_timing_t t = m_timing;
        (erase ? t.eraseAttempts : t.greetingReads) = 8000;
        t.pollMs = 150;
        setFwUpgradeTiming(t);
        writeFirmware(QStringLiteral("c.vnf"), 100);
        // The loader keeps quiet for the whole wait rather than starting the
        // application (whose frames would end it early).
        sim(QStringLiteral("boot timeout 60000"));
        sim(fault);
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        CountdownWatch watch(&d);
        d.upgradeFirmware(QStringLiteral("c.vnf"));
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 120000));
        const qint64 endMs = watch.elapsedMs();
        QCOMPARE(d.ui->label->text(), QStringLiteral("Firmware Upgrade: Failed"));
        QVERIFY2(watch.disagreement(2.0).isEmpty(), qPrintable(watch.disagreement(2.0)));
        QVERIFY(!watch.seen().isEmpty());
        QVERIFY2(watch.highest().seconds >= 6, qPrintable(QString::number(watch.highest().seconds)));
        const CountdownWatch::seen_t last = watch.seen().last();
        QVERIFY2(double(endMs - last.atMs) / 1000.0 <= last.seconds + 3.0,
                 qPrintable(QStringLiteral("%1 s shown, ended %2 ms later").arg(last.seconds).arg(endMs - last.atMs)));
        sim(QStringLiteral("boot leave"));
        QVERIFY(framesArrive());
    }

    // The report line alone is lost (a serial adapter unplugged) while the
    // board and its bus stay up: the window says the board sends no
    // reports, UPGRADE starts nothing and says the line is not open, and
    // once a new line is there the frames and the window's looks come back.
    void lostReportLine()
    {
        writeFirmware(QStringLiteral("l.vnf"), 100);
        QCOMPARE(sim(QStringLiteral("node hangup ttyS1")), QStringLiteral("OK hung up"));
        QVERIFY2(krtest::waitFor([] { return vradio_uart_fd() < 0; }, 20000), "the reader kept the hung-up line");
        QVERIFY(krtest::waitFor([&] { return windowSaysNoReports(); }, 20000));
        QTest::qWait(2500);
        QVERIFY(windowSaysNoReports());

        UiFwUpgrade d(nullptr, vradio_loader_entry(), &vradio_uart_fd);
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QCOMPARE(upgrade(d, QStringLiteral("l.vnf")), QStringLiteral("Firmware Upgrade: Line Not Open"));
        QVERIFY(!d.ui->labelMessage->isHidden());
        QVERIFY(d.ui->labelMessage->text().contains(QStringLiteral("not open")));
        QVERIFY(gpioLines().isEmpty());
        QCOMPARE(suspend.count(), 0);

        QCOMPARE(sim(QStringLiteral("node create ttyS1")), QStringLiteral("OK created"));
        QVERIFY(framesArrive());
        QVERIFY(krtest::waitFor([&] { return !windowSaysNoReports(); }, 20000));
    }

    // Nothing in the firmware folder: UPGRADE does nothing.
    void emptyFolder()
    {
        UiFwUpgrade d(nullptr, vradio_loader_entry());
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QVERIFY(gpioLines().isEmpty());
        QCOMPARE(d.ui->listView->model()->rowCount(), 0);
    }
};

KR_TEST_MAIN_GUI(TestKr530FwUpgradeSim)
#include "tst_kr530fwupgrade_sim.moc"
