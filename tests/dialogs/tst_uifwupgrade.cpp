/*
 * Runs the firmware upgrade dialog against BootLoaderStandIn, which plays the board at the other
 * end of the line. F4 starts a run: the dialog asks a callback for the line's descriptor, signals
 * the reader to suspend, sends command 0x800A and transfers the selected image. The tests connect
 * that command to enter(), then poll isReady() until the run ends. They check the received image,
 * the titles, the buttons, the suspend signals and the logged civ commands, for good runs, refused
 * starts and a dead line with its retry.
 */
#include "bootloaderstandin.h"
#include "fwupgradetiming.h"
#include "krtest.h"
#include "messagecapture.h"
#include "uifwupgrade.h"
#include "uifwupgradeform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QWheelEvent>

#include <memory>

namespace {

QString firmwareDir() { return krtest::sysroot() + "/usr/firmware"; }

// The i / 509 term breaks the 256-byte period of i * 13. Byte 0 is 0, byte 512 is 1 and byte 1024
// is 2, so a block lost, doubled or put at another 512-byte step shows up in the image comparison.
QByteArray pattern(int n)
{
    QByteArray a(n, 0);
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 13 + i / 509) & 0xFF);
    return a;
}

// A failed QVERIFY here leaves only this helper. The test is marked failed, but its body runs on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The report line while it is not open.
int noLine() { return -1; }

// Reads the view's own model, so the tests see the names the operator sees and in that order, not
// the directory's content.
QStringList listed(UiFwUpgrade& d)
{
    QStringList out;
    auto* m = d.ui->listView->model();
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data().toString();
    return out;
}

} // namespace

class TestUiFwUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set once, before the first dialog exists, and shared by all runs here. The
        // rejected-packet row has its packet refused once, which stays below the three block
        // retries.
        fwupgrade_timing_t t;
        t.handshakeReads = 3000;  // the entry needs eleven answers, about 100 ms apart
        t.commandTries = 3;
        t.commandReads = 300;
        t.secondMs = 100;
        t.blockRetries = 3;
        setFwUpgradeTiming(t);
    }

    void init()
    {
        // Images left from another test would change the list and which one is selected at the
        // start, so the directory is emptied and made anew.
        QDir(firmwareDir()).removeRecursively();
        QDir().mkpath(firmwareDir());
    }

    void listsRegularImagesSorted()
    {
        writeFile(firmwareDir() + "/b.vnf", "b");
        writeFile(firmwareDir() + "/A.vnf", "a");
        writeFile(firmwareDir() + "/notes.txt", "x");
        // The link points at an image that is itself listed, so being a link is what keeps it out.
        // dir.vnf likewise has the right ending but is a directory.
        QVERIFY(QFile::link(firmwareDir() + "/b.vnf", firmwareDir() + "/link.vnf"));
        QDir().mkpath(firmwareDir() + "/dir.vnf");
        UiFwUpgrade d(nullptr, noLine);
        QCOMPARE(listed(d), QStringList({ "A.vnf", "b.vnf" }));
        QCOMPARE(d.ui->listView->currentIndex().row(), 0);
        QCOMPARE(d.ui->progressBar->value(), 0);
    }

    void keysAndKnobMoveTheSelection()
    {
        for (const char* n : { "1.vnf", "2.vnf", "3.vnf" })
            writeFile(firmwareDir() + "/" + n, "x");
        UiFwUpgrade d(nullptr, noLine);
        d.show();
        QApplication::setActiveWindow(&d);
        auto row = [&] { return d.ui->listView->currentIndex().row(); };

        QTest::keyClick(&d, Qt::Key_F2);   // NEXT
        // The row is polled rather than read at once, so the test holds whether the key acts
        // directly or through the event loop.
        QVERIFY(krtest::waitFor([&] { return row() == 1; }, 5000));
        QTest::keyClick(&d, Qt::Key_F1);   // PREV
        QVERIFY(krtest::waitFor([&] { return row() == 0; }, 5000));

        // A negative delta turns down the list. The modifiers tell which knob was turned.
        auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
            QWheelEvent ev(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, mods,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(&d, &ev);
            QTest::qWait(50);
        };
        wheel(-1, Qt::NoModifier);
        QVERIFY(krtest::waitFor([&] { return row() == 1; }, 5000));
        wheel(-1, Qt::AltModifier);    // another knob: not for this list
        // Row 2 is still free below row 1, so a turn that was wrongly taken would be visible as a
        // move.
        wheel(-1, Qt::KeyboardModifiers(Qt::KeyboardModifier(1)));
        // There is no change to wait for, so a fixed pause gives a late move time to appear.
        QTest::qWait(100);
        QCOMPARE(row(), 1);
        wheel(1, Qt::NoModifier);
        QVERIFY(krtest::waitFor([&] { return row() == 0; }, 5000));
    }

    void upgradeWithoutImageDoesNothing()
    {
        // No image and no open line at once: the absent image is found first. With an image
        // present, the closed line would have sent a suspend signal with false.
        UiFwUpgrade d(nullptr, noLine);
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QCOMPARE(suspend.count(), 0);
    }

    // UPGRADE while the report line is not open (unplugged, the board
    // restarting): nothing is started, the reader gets its line back at
    // once and the operator is told; once the line is back, F4 runs on it.
    // Hung up again after that run, F4 tells so over an empty bar, not over
    // the finished run's full one.
    void lineNotOpenStartsNothing()
    {
        const QByteArray image = pattern(1500);
        writeFile(firmwareDir() + "/kr570_bb.vnf", image);
        BootLoaderStandIn boot;
        // Captured by reference in the dialog's callback, so the test can open and close the line
        // under a living dialog.
        int line = -1;
        UiFwUpgrade d(nullptr, [&] { return line; });
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QSignalSpy commands(&d, &UiFwUpgrade::sig_sendCommand);
        // Ties the dialog's command to the simulated board, which enters its loader on 0x800A as
        // sent by the dialog.
        connect(&d, &UiFwUpgrade::sig_sendCommand, [&](quint32 cmd) {
            if (cmd == 0x800A)
                boot.enter();
        });
        // The command log keeps growing, so the civ check below looks only at what was logged
        // after this point.
        const int logStart = krtest::commandLog().size();
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Line Not Open"));
        QVERIFY(!d.ui->labelMessage->isHidden());
        QVERIFY2(d.ui->labelMessage->text().contains("not open"), qPrintable(d.ui->labelMessage->text()));
        QVERIFY(d.ui->pushButton_F4->isEnabled());
        QVERIFY(d.ui->pushButton_F5->isEnabled());
        QVERIFY(!suspend.isEmpty());
        // The last signal counts, not how many there were: whatever came before, the reader must
        // end up with its line.
        QCOMPARE(suspend.last().at(0).toBool(), false);
        QCOMPARE(commands.count(), 0);
        QVERIFY(krtest::commandsSince(logStart).filter("civ").isEmpty());

        line = boot.hostFd();
        d.ui->pushButton_F4->click();
        // The click returns with the run still going. Its end is seen by polling isReady() for up
        // to 60 s.
        QVERIFY(!d.isReady());
        QVERIFY(d.ui->labelMessage->isHidden());
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Done"));
        QVERIFY(boot.finished);
        // The received image can be longer than the one sent, so only its first 1500 bytes are
        // compared here.
        QCOMPARE(boot.image().left(image.size()), image);
        QCOMPARE(suspend.last().at(0).toBool(), false);
        QCOMPARE(d.ui->progressBar->value(), 100);

        // The bar stands at 100 from the finished run, which makes the 0 expected below a real
        // reset.
        line = -1;
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Line Not Open"));
        QVERIFY(!d.ui->labelMessage->isHidden());
        QCOMPARE(d.ui->progressBar->value(), 0);
    }

    // UPGRADE while a transmission is kept: the boot loader would reset the
    // board under it. Refused before anything reaches the board or the
    // line, and told; once the air is free, F4 runs.
    void refusedWhileATransmissionIsKept()
    {
        writeFile(firmwareDir() + "/kr570_bb.vnf", pattern(1500));
        BootLoaderStandIn boot;
        bool kept = true;
        UiFwUpgrade d(nullptr, [&] { return boot.hostFd(); });
        // An empty text lets the run start. Any other text refuses it and is shown to the operator
        // word for word.
        d.setAirCheck([&] { return kept ? QString("TRANSMITTING: KEY IGNORED") : QString(); });
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QSignalSpy commands(&d, &UiFwUpgrade::sig_sendCommand);
        connect(&d, &UiFwUpgrade::sig_sendCommand, [&](quint32 cmd) {
            if (cmd == 0x800A)
                boot.enter();
        });
        d.ui->pushButton_F4->click();
        QVERIFY(d.isReady());
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Refused"));
        QVERIFY(!d.ui->labelMessage->isHidden());
        QCOMPARE(d.ui->labelMessage->text(), QString("TRANSMITTING: KEY IGNORED"));
        // Not even the false signal of the line-not-open case is sent, so the air check comes
        // before the line is touched.
        QCOMPARE(suspend.count(), 0);
        QCOMPARE(commands.count(), 0);
        kept = false;
        d.ui->pushButton_F4->click();
        QVERIFY(!d.isReady());
        QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
        QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Done"));
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("nakPacket");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("title");
        // 2049 is one byte past 2048, so the image ends in a nearly empty block that needs
        // filling. A packet number of 0 means no packet is rejected. The silent row must end as
        // Failed.
        QTest::newRow("clean transfer") << 2049 << 0 << false << "Done";
        QTest::newRow("rejected packet sent again") << 5000 << 2 << false << "Done";
        QTest::newRow("dead line") << 2048 << 0 << true << "Failed";
    }
    void upgrade()
    {
        QFETCH(int, size);
        QFETCH(int, nakPacket);
        QFETCH(bool, silent);
        QFETCH(QString, title);
        const QByteArray image = pattern(size);
        writeFile(firmwareDir() + "/kr570_bb.vnf", image);

        BootLoaderStandIn boot;
        boot.silent = silent;
        boot.nakPacket = nakPacket;
        boot.nakTimes = nakPacket ? 1 : 0;

        // The line the dialog is asked for when a run starts.
        std::unique_ptr<BootLoaderStandIn> retryLine;
        // retryLine is declared before the dialog and so outlives it, which the callback needs.
        // The callback picks the new line as soon as there is one.
        UiFwUpgrade d(nullptr, [&] { return retryLine ? retryLine->hostFd() : boot.hostFd(); });
        QSignalSpy suspend(&d, &UiFwUpgrade::sig_uartSuspend);
        QSignalSpy commands(&d, &UiFwUpgrade::sig_sendCommand);
        connect(&d, &UiFwUpgrade::sig_sendCommand, [&](quint32 cmd) {
            if (cmd == 0x800A)
                boot.enter();
        });
        d.ui->pushButton_F4->click();
        QVERIFY(!d.isReady());
        QVERIFY(!d.ui->pushButton_F5->isEnabled());
        // The reader must already be suspended when the click returns, before the transfer and the
        // reader could share the line.
        QCOMPARE(suspend.count(), 1);
        QCOMPARE(suspend.at(0).at(0).toBool(), true);
        // Closing is refused while the board is being written.
        d.reject();
        QVERIFY(!d.isReady());

        // Titles seen while the run lasts: the wait for the loader counts
        // its time-out down.
        QStringList titles;
        // The condition also collects each new title as it polls. Repeats are dropped, so the list
        // holds the titles in the order they were seen.
        QVERIFY(krtest::waitFor([&] {
            if (titles.isEmpty() || titles.last() != d.ui->label->text())
                titles << d.ui->label->text();
            return d.isReady();
        }, 60000));
        QCOMPARE(d.ui->label->text(), "Firmware Upgrade: " + title);
        // One true at the start and one false at the end, whether the run succeeded or failed.
        QCOMPARE(suspend.count(), 2);
        QCOMPARE(suspend.at(1).at(0).toBool(), false);
        QVERIFY(commands.count() >= 1);
        QCOMPARE(commands.at(0).at(0).toUInt(), 0x800Au);
        QVERIFY(d.ui->pushButton_F4->isEnabled());
        if (title == "Done") {
            QVERIFY(boot.finished);
            QCOMPARE(boot.image().left(size), image);
            // Everything past the file's own bytes must be 0xFF, up to the full size received.
            QCOMPARE(boot.image().mid(size), QByteArray(boot.image().size() - size, char(0xFF)));
            QCOMPARE(d.ui->progressBar->value(), 100);
            QVERIFY(d.ui->labelMessage->isHidden());
            QCOMPARE(d.ui->pushButton_F4->text(), QString("UPGRADE"));
        } else {
            QVERIFY(!boot.finished);
            QVERIFY2(titles.filter("Erasing Flash, time-out in ").size() >= 2, qPrintable(titles.join('|')));
            // The count runs down: the wait for the loader then the connect
            // exchange, one figure after another.
            QVERIFY2(titles.contains("Firmware Upgrade: Erasing Flash, time-out in 1 s"), qPrintable(titles.join('|')));
            // The dialog says what state the board is left in and offers
            // the repeat that brings it back.
            QVERIFY(d.hasFailed());
            QVERIFY(!d.ui->labelMessage->isHidden());
            QVERIFY(d.ui->labelMessage->text().contains("still in its boot loader"));
            QCOMPARE(d.ui->pushButton_F4->text(), QString("RETRY"));
            // Meanwhile the line was opened again under another number:
            // the retry goes to the line as it is now.
            retryLine = std::make_unique<BootLoaderStandIn>();
            // Both lines are open at once, so their descriptors must differ. A retry that kept the
            // old number would write to the dead line and never finish the new one.
            QVERIFY(retryLine->hostFd() != boot.hostFd());
            // The first connection stays in place, so the retry's command reaches both boards. The
            // silent one must still be unfinished at the end.
            connect(&d, &UiFwUpgrade::sig_sendCommand, [&](quint32 cmd) {
                if (cmd == 0x800A)
                    retryLine->enter();
            });
            d.ui->pushButton_F4->click();
            QVERIFY(!d.isReady());
            QVERIFY(d.ui->labelMessage->isHidden());
            QVERIFY(krtest::waitFor([&] { return d.isReady(); }, 60000));
            QCOMPARE(d.ui->label->text(), QString("Firmware Upgrade: Done"));
            QVERIFY(retryLine->finished);
            QCOMPARE(retryLine->image().left(size), image);
            QVERIFY(!boot.finished);
            QVERIFY(!d.hasFailed());
            QVERIFY(d.ui->labelMessage->isHidden());
            QCOMPARE(d.ui->pushButton_F4->text(), QString("UPGRADE"));
        }
        const QStringList log = krtest::commandLog();
        QVERIFY2(log.filter("civ").size() >= 2, qPrintable(log.join('\n')));
        // The last civ command has to be a start, so the service is back after the Failed row as
        // well as after the Done rows.
        QVERIFY(log.filter("civ").last().contains("start"));
    }
};

KR_TEST_MAIN_GUI(TestUiFwUpgrade)
#include "tst_uifwupgrade.moc"
