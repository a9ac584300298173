#include "basecomm.h"
#include "basecommiic.h"
#include "countdownwatch.h"
#include "fwupgradetiming.h"
#include "krtest.h"
#include "threadspy.h"
#include "simharness.h"
#include "systemmenuopeners.h"
#include "uifwupgrade.h"
#include "uifwupgradeform.h"
#include "vradiosystemsetting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray pattern(int n)
{
    QByteArray a(n, 0);
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 31 + i / 1021) & 0xFF);
    return a;
}

} // namespace

// A whole firmware upgrade against the simulator's boot loader: the report
// link is paused and lends its port, the host command goes over the
// parameter link, as the main window will wire them.
class TestSimFwUpgrade : public QObject
{
    Q_OBJECT
private:
    SimHarness m_sim;
    QThread m_reportThread;
    QThread m_paramThread;
    BaseComm* m_report = nullptr;
    BaseCommIIC* m_param = nullptr;
    std::atomic<int> m_reports { 0 };

    // As the main window wires the dialog (or the system menu that relays
    // it): the report link lends its port, host commands go over the
    // parameter link.
    template <typename Relay>
    void wire(Relay& d)
    {
        connect(&d, &Relay::sig_uartSuspend, this, [this](bool on) {
            if (on)
                m_report->pause();
            else
                m_report->resume();
        });
        connect(&d, &Relay::sig_sendCommand, this,
                [this](quint32 cmd) { m_param->setCalibrateData("host_cmd", cmd); });
    }

    // The report line as the main window hands it on: asked when a run
    // starts.
    UiFwUpgrade::PortSource reportPort()
    {
        return [this] { return m_report->portDescriptor(); };
    }

    // However a case ends, the dialog's run ends first (by its own time-outs)
    // and the report line is lent back: a failed check leaves no run going
    // and no paused link to the next case.
    auto settle(UiFwUpgrade& d)
    {
        return qScopeGuard([this, &d] {
            if (!krtest::waitFor([&] { return d.isReady(); }, 120000))
                qWarning("the firmware upgrade was still running 120 s after the case ended");
            if (m_report->isPaused())
                m_report->resume();
        });
    }

    // An image of `size` bytes in the sysroot's firmware folder.
    static void writeImage(const QString& name, int size)
    {
        QDir().mkpath(krtest::sysroot() + "/usr/firmware");
        QFile f(krtest::sysroot() + "/usr/firmware/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pattern(size));
    }

private slots:
    void initTestCase()
    {
        fwupgrade_timing_t t;
        t.handshakeReads = 4000;
        t.commandTries = 3;
        t.commandReads = 300;
        t.secondMs = 100;
        t.blockRetries = 3;
        setFwUpgradeTiming(t);

        QVERIFY(m_sim.start());
        qRegisterMetaType<basecomm_pack>("basecomm_pack");
        m_report = new BaseComm;
        m_report->moveToThread(&m_reportThread);
        connect(&m_reportThread, &QThread::started, m_report, &BaseComm::start);
        connect(&m_reportThread, &QThread::finished, m_report, &QObject::deleteLater);
        connect(m_report, &BaseComm::sig_slaveReport, this, [this] { ++m_reports; }, Qt::DirectConnection);
        m_reportThread.start();

        m_param = new BaseCommIIC(nullptr, "/dev/i2c-0", 0x72);
        krtest::ThreadSpy state(m_param, &BaseCommIIC::sig_basebandStateChanged);
        m_param->moveToThread(&m_paramThread);
        connect(&m_paramThread, &QThread::started, m_param, &BaseCommIIC::start);
        connect(&m_paramThread, &QThread::finished, m_param, &QObject::deleteLater);
        m_paramThread.start();
        QVERIFY(krtest::waitFor([&] { return m_reports > 0 && m_report->portDescriptor() > 0; }, 20000));
        QVERIFY(krtest::waitFor([&] { return !state.isEmpty() && state.last().at(0).toInt() == 1; }, 20000));
    }
    void cleanupTestCase()
    {
        m_report->stop();
        m_param->stop();
        m_reportThread.quit();
        m_paramThread.quit();
        QVERIFY(m_reportThread.wait(20000));
        QVERIFY(m_paramThread.wait(20000));
        m_sim.stop();
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("result");
        QTest::newRow("clean") << 5000 << "" << "Done" << "result=match";
        QTest::newRow("block rejected once") << 4096 << "boot nak 3 1" << "Done" << "naks=1";
        QTest::newRow("dead line") << 3000 << "boot silent on" << "Failed" << "state=command";
    }
    void upgrade()
    {
        QFETCH(int, size);
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, result);
        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        QCOMPARE(m_sim.command("boot silent off"), QString("OK"));
        QCOMPARE(m_sim.command("boot nak 0 0"), QString("OK"));
        writeImage("kr570_bb_v2.vnf", size);
        QCOMPARE(m_sim.command("boot expect /usr/firmware/kr570_bb_v2.vnf"), QString("OK"));
        if (!fault.isEmpty())
            QCOMPARE(m_sim.command(fault), QString("OK"));

        UiFwUpgrade d(nullptr, reportPort());
        const auto settled = settle(d);
        wire(d);
        d.upgradeFirmware("kr570_bb_v2.vnf");
        QVERIFY(!d.isReady());
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), "Firmware Upgrade: " + title);
        const QString status = m_sim.value("boot status");
        QVERIFY2(status.contains(result), qPrintable(status));
        QVERIFY2(status.contains("erased=1") == (title == "Done"), qPrintable(status));

        // The report link is lent back; after a good upgrade the board
        // reports again.
        QVERIFY(!m_report->isPaused());
        if (title == "Done") {
            const int before = m_reports;
            QVERIFY(krtest::waitFor([&] { return m_reports > before + 3; }, 20000));
        }
    }

    // The handshake repeats its entry request over the parameter link, each
    // relayed by this thread, until the loader answers. A thread that runs
    // late hands the queued requests on after the whole upgrade: they are
    // dropped then, and the new firmware runs and reports.
    void lateEntryRequestsAreDropped()
    {
        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        QCOMPARE(m_sim.command("boot silent off"), QString("OK"));
        QCOMPARE(m_sim.command("boot nak 0 0"), QString("OK"));
        // An image of its own, gone after the case: the later cases' panels
        // list the folder.
        writeImage("kr570_bb_v6.vnf", 5000);
        const auto removed = qScopeGuard([] { QFile::remove(krtest::sysroot() + "/usr/firmware/kr570_bb_v6.vnf"); });
        QCOMPARE(m_sim.command("boot expect /usr/firmware/kr570_bb_v6.vnf"), QString("OK"));

        const auto entries = [this] {
            const QString status = m_sim.value("boot status");
            return status.mid(status.indexOf("entries=") + 8).section(' ', 0, 0).toInt();
        };
        const int entriesBefore = entries();
        UiFwUpgrade d(nullptr, reportPort());
        const auto settled = settle(d);
        wire(d);
        d.upgradeFirmware("kr570_bb_v6.vnf");
        QVERIFY(krtest::waitFor([&] { return m_sim.value("boot status").contains("state=command"); }, 60000));
        // This thread stops relaying until the board runs its new firmware;
        // the worker's later requests wait in its queue meanwhile.
        QElapsedTimer held;
        held.start();
        QString status;
        for (;;) {
            status = m_sim.value("boot status");
            if (status.contains("state=off") || held.elapsed() > 60000 * KR_TEST_TIME_FACTOR)
                break;
            QThread::msleep(20);
        }
        QVERIFY2(status.contains("result=match"), qPrintable(status));
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Done"));
        const int before = m_reports;
        QVERIFY(krtest::waitFor([&] { return m_reports > before + 3; }, 20000));
        // Only the first request started the loader.
        status = m_sim.value("boot status");
        QVERIFY2(status.contains("state=off"), qPrintable(status));
        QCOMPARE(entries(), entriesBefore + 1);
    }

    // A silent loader fails the upgrade and keeps the board in it: the
    // dialog says so, the report line is lent back (and stays quiet), and a
    // retry once the loader answers brings the reports back.
    void failedUpgradeIsRetried()
    {
        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        QCOMPARE(m_sim.command("boot nak 0 0"), QString("OK"));
        writeImage("kr570_bb_v3.vnf", 3000);
        QCOMPARE(m_sim.command("boot expect /usr/firmware/kr570_bb_v3.vnf"), QString("OK"));
        QCOMPARE(m_sim.command("boot silent on"), QString("OK"));

        UiFwUpgrade d(nullptr, reportPort());
        const auto settled = settle(d);
        wire(d);
        d.upgradeFirmware("kr570_bb_v3.vnf");
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Failed"));
        QVERIFY(!d.ui->labelMessage->isHidden());
        QVERIFY(d.ui->labelMessage->text().contains("still in its boot loader"));
        QCOMPARE(d.ui->pushButton_F4->text(), QString("RETRY"));
        QVERIFY(m_sim.value("boot status").contains("state=command"));
        QVERIFY(!m_report->isPaused());
        const int quiet = m_reports;
        QTest::qWait(500);
        QCOMPARE(int(m_reports), quiet);

        QCOMPARE(m_sim.command("boot silent off"), QString("OK"));
        d.ui->pushButton_F4->click();
        QVERIFY(!d.isReady());
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Done"));
        QVERIFY(d.ui->labelMessage->isHidden());
        const QString status = m_sim.value("boot status");
        QVERIFY2(status.contains("result=match"), qPrintable(status));
        const int before = m_reports;
        QVERIFY(krtest::waitFor([&] { return m_reports > before + 3; }, 20000));
    }

    // With the loader silent the title's time-out counts down as fast as
    // the clock runs, and the time-out comes when it said, however long the
    // pauses between the wait's reads (here far longer than on the radio).
    void countdownFollowsTheClock()
    {
        const fwupgrade_timing_t saved = fwUpgradeTiming();
        fwupgrade_timing_t t = saved;
        t.handshakeReads = 6000;
        t.commandTries = 2;
        t.commandReads = 1500;
        t.pollMs = 150;
        setFwUpgradeTiming(t);
        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        QCOMPARE(m_sim.command("boot nak off"), QString("OK"));
        writeImage("kr570_bb_v4.vnf", 3000);
        QCOMPARE(m_sim.command("boot silent on"), QString("OK"));

        UiFwUpgrade d(nullptr, reportPort());
        const auto settled = settle(d);
        wire(d);
        CountdownWatch watch(&d);
        d.upgradeFirmware("kr570_bb_v4.vnf");
        const bool ended = krtest::waitFor([&] { return d.isReady(); }, 120000);
        const qint64 endMs = watch.elapsedMs();
        setFwUpgradeTiming(saved);
        QCOMPARE(m_sim.command("boot silent off"), QString("OK"));
        QVERIFY(ended);
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Failed"));
        QVERIFY2(watch.disagreement(2.0).isEmpty(), qPrintable(watch.disagreement(2.0)));
        QVERIFY2(watch.highest().seconds >= 6, qPrintable(QString::number(watch.highest().seconds)));
        const CountdownWatch::seen_t last = watch.seen().last();
        QVERIFY2(double(endMs - last.atMs) / 1000.0 <= last.seconds + 3.0,
                 qPrintable(QString("%1 s shown, ended %2 ms later").arg(last.seconds).arg(endMs - last.atMs)));

        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        const int before = m_reports;
        QVERIFY(krtest::waitFor([&] { return m_reports > before + 3; }, 20000));
    }

    // The report line is lost and comes back under another number after the
    // system menu was opened and before UPGRADE: the image goes to the
    // board on the line as it is when the run starts.
    void lineReopenedBetweenMenuAndUpgrade()
    {
        QCOMPARE(m_sim.command("boot leave").left(2), QString("OK"));
        QCOMPARE(m_sim.command("boot silent off"), QString("OK"));
        QCOMPARE(m_sim.command("boot nak 0 0"), QString("OK"));
        writeImage("kr570_bb_v5.vnf", 4000);
        QCOMPARE(m_sim.command("boot expect /usr/firmware/kr570_bb_v5.vnf"), QString("OK"));

        // Wired as the main window opens its system menu.
        VRadioSystemSetting menu(nullptr, nullptr, 0, 0, 800, 480);
        menu.setPortSource(reportPort());
        wire(menu);
        const int oldFd = m_report->portDescriptor();
        QVERIFY(oldFd > 0);

        int heldOld = -1;
        bool ran = false;
        QString title;
        // The dialog runs its own loop inside the opener: this runs there,
        // as soon as the dialog is up (looked for until then).
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        connect(&poll, &QTimer::timeout, &menu, [&] {
            auto* d = menu.findChild<UiFwUpgrade*>();
            if (!d || !d->isVisible()) {
                if (waited.elapsed() > 30000) {
                    poll.stop();
                    // Whatever holds the opener's loop is ended: a missing
                    // dialog fails the case below instead of holding it
                    // until ctest's limit.
                    if (QWidget* modal = QApplication::activeModalWidget())
                        modal->close();
                }
                return;
            }
            poll.stop();
            ran = true;
            // The dialog closes whatever this run finds: a check that fails
            // while the upgrade runs waits for its end (the dialog takes no
            // close until then), and a dialog that still will not close is
            // ended outright.
            struct Closer
            {
                UiFwUpgrade* d;
                ~Closer()
                {
                    if (!krtest::waitFor([this] { return d->isReady(); }, 120000))
                        qWarning("the firmware upgrade was still running 120 s after its checks ended");
                    d->close();
                    if (d->isVisible())
                        d->done(QDialog::Rejected);
                }
            } closer{d};
            if (m_sim.command("node hangup ttyS1") != QLatin1String("OK hung up"))
                return;
            if (!krtest::waitFor([&] { return m_report->portDescriptor() < 0; }, 20000))
                return;
            // The old number is taken meanwhile, so the new line gets
            // another one and the old one leads elsewhere.
            std::vector<int> spare;
            for (int i = 0; i < 1024 && heldOld < 0; ++i) {
                const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                if (fd < 0)
                    break;
                if (fd == oldFd)
                    heldOld = fd;
                else
                    spare.push_back(fd);
            }
            for (int fd : spare)
                ::close(fd);
            if (m_sim.command("node create ttyS1") != QLatin1String("OK created"))
                return;
            const int before = m_reports;
            if (!krtest::waitFor([&] { return m_report->portDescriptor() > 0 && m_reports > before + 3; }, 20000))
                return;
            d->upgradeFirmware("kr570_bb_v5.vnf");
            if (krtest::waitFor([&] { return d->isReady(); }, 60000))
                title = d->ui->label->text();
        });
        poll.start();
        systemMenuOpeners().value("UPGRADE")(&menu);
        poll.stop();
        if (heldOld >= 0)
            ::close(heldOld);
        QVERIFY2(ran, "the upgrade dialog never came up");
        QVERIFY2(m_report->portDescriptor() > 0, "the report line never came back");
        QVERIFY(m_report->portDescriptor() != oldFd);
        QCOMPARE(title, QString("Firmware Upgrade: Done"));
        const QString status = m_sim.value("boot status");
        QVERIFY2(status.contains("result=match"), qPrintable(status));
        QVERIFY(!m_report->isPaused());
        const int before = m_reports;
        QVERIFY(krtest::waitFor([&] { return m_reports > before + 3; }, 20000));
    }
};

KR_TEST_MAIN_GUI(TestSimFwUpgrade)
#include "tst_simfwupgrade.moc"
