#include "mainwidgettest.h"
#include "simharness.h"

#include "basecomm.h"
#include "morsesender.h"
#include "vrecordedkeyingline.h"
#include "basecommiic.h"
#include "mainwidgetform.h"
#include "vbasebandstate.h"
#include "vradioinputdev.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

using namespace mwtest;

namespace {

// The program words of the command-log entries from index `from` on.
QStringList programsSince(int from)
{
    QStringList out;
    const QStringList lines = krtest::commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' ')).section(QLatin1Char(' '), 2);
    return out;
}

QString storedValue(const QString& table, const QString& name)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_clocksim_read"));
        db.setDatabaseName(krtest::sysroot() + QStringLiteral("/app/vparam.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT pv FROM %1 WHERE pname = ?").arg(table));
            q.addBindValue(name);
            if (q.exec() && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_clocksim_read"));
    return value;
}

constexpr int kPowerFailBit = 15;
constexpr int kExtPowerBit = 3;

} // namespace

// The clock tick and the shut-down of the main window against the
// baseband-board simulator: the board's power-fail countdown, and the
// workers stopped and joined while they are busy with the board.
class TestMainWidgetClockSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;

private slots:
    void initTestCase() { QVERIFY(m_sim.start()); }
    void cleanupTestCase() { m_sim.stop(); }

    void powerFailCountdownEndsInPowerOff()
    {
        auto w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        w->clockTick->powerIconDelay = 1;   // the icons' start-up delay is not under test
        QVERIFY(m_sim.command(QStringLiteral("status set %1").arg(kExtPowerBit)).startsWith("OK"));
        QVERIFY(m_sim.command("voltage 13.2").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return w->ui->pushButton_Battery->text() == "13.2V"; }, 30000));

        w->paramAdmin->setParamItem("wparam", "rxvol", 29);   // not yet written back
        QVERIFY(storedValue("wparam", "rxvol") != "29");
        // Keyed by CAT and a panel, and a CW sender keying its line (a dot a
        // minute long): the power-off ends them all.
        w->slot_civTrxStatus(1);
        w->slot_modemTrxReceiver(1);
        QVERIFY2(krtest::waitFor([&] { return m_sim.value("get tx") == "1"; }, 30000), "CAT and the modem key");
        QDir().mkpath(krtest::sysroot() + "/dev");
        QFile chip(krtest::sysroot() + "/dev/gpiochip0");
        QVERIFY(chip.open(QIODevice::WriteOnly));
        chip.close();
        QFile::remove(VRecordedKeyingLine::logPath());
        auto gpio = [] {
            QFile f(VRecordedKeyingLine::logPath());
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        };
        QThread cwThread;
        auto* cw = new MorseSender;
        cw->unit_ms = 60000;
        cw->moveToThread(&cwThread);
        connect(&cwThread, &QThread::finished, cw, &QObject::deleteLater);
        cwThread.start();
        QMetaObject::invokeMethod(cw, "slot_worker", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("EEE")));
        QVERIFY2(krtest::waitFor([&] { return gpio().endsWith("value 0"); }, 30000), "the CW line keyed");
        const int from = krtest::commandLog().size();
        QVERIFY(m_sim.command("countdown 2").startsWith("OK"));
        QVERIFY(m_sim.command(QStringLiteral("status set %1").arg(kPowerFailBit)).startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return w->infoLabel->text() == "POWER FAIL, POWER DOWN IN 2S"; }, 30000));
        QVERIFY(!w->infoLabel->isHidden());
        QVERIFY(!programsSince(from).contains("poweroff"));

        QVERIFY(gpio().endsWith("value 0"));
        QCOMPARE(m_sim.value("get tx"), QStringLiteral("1"));

        QVERIFY(m_sim.command("countdown 0").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return programsSince(from).contains("poweroff"); }, 30000));
        QCOMPARE(w->infoLabel->text(), QStringLiteral("POWER FAIL, POWER DOWN IN 0S"));
        QCOMPARE(storedValue("wparam", "rxvol"), QStringLiteral("29"));
        QVERIFY2(krtest::waitFor([&] { return m_sim.value("get tx") == "0"; }, 30000),
                 "the board still keyed after the power fail's power-off");
        auto released = [&] {
            const QStringList l = gpio().split('\n');
            return l.size() >= 2 && l.last().endsWith(" release") && l.at(l.size() - 2).endsWith(" value 1");
        };
        QVERIFY2(krtest::waitFor(released, 30000),
                 qPrintable("the CW line still keyed after the power fail's power-off: " + gpio()));
        cwThread.quit();
        QVERIFY(cwThread.wait(30000));
        // The board goes on counting 0: the power-off is not run again.
        QTest::qWait(2500);
        QCOMPARE(programsSince(from).filter("poweroff").size(), 1);

        QVERIFY(m_sim.command(QStringLiteral("status clear %1").arg(kPowerFailBit)).startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return !w->baseband->rptPowerFail; }, 30000));
        const int after = programsSince(from).size();
        QTest::qWait(2500);
        QVERIFY(!programsSince(from).mid(after).contains("poweroff"));
    }

    // Report, parameter and input workers are stopped and joined in that
    // order while the board is talking to them, before the store they use
    // goes; the sanitizer build catches any use after it.
    void shutDownOrderWithBusyWorkers()
    {
        QStringList steps;
        bool storeAliveAtEachJoin = true;
        MainWidget::setWorkerTrace([&](const MainWidget& w, const QString& step) {
            if (!step.endsWith(": stopped") && !step.endsWith(": joined"))
                return;
            steps << step;
            // The store answers (a freed one would trip the sanitizer).
            storeAliveAtEachJoin = storeAliveAtEachJoin && w.paramAdmin
                                   && w.paramAdmin->paramItem("wparam", "rxvol").value.isValid();
        });
        auto w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        w->paramAdmin->setParamItem("wparam", "cwdecoder", 1);   // the clock tick reads the bus too
        QVERIFY(m_sim.command("decoder CQ TEST").startsWith("OK"));
        // Reports are flowing and the parameter link is connected.
        QVERIFY(krtest::waitFor([&] { return !w->baseband->basebandLost && w->baseband->rptVolt1 > 0.0f; }, 30000));
        QVERIFY(krtest::waitFor([&] { return w->decodeLine->text().contains("CQ TEST"); }, 30000));
        for (int i = 0; i < 20; ++i)
            w->paramAdmin->setParamItem("wparam", "rxvol", 10 + i);

        QPointer<BaseComm> report = w->baseComm;
        QPointer<BaseCommIIC> param = w->baseCommIic;
        QPointer<VRadioInputDev> input = w->inputDevice;
        w.reset();
        MainWidget::setWorkerTrace(nullptr);
        QCOMPARE(steps, QStringList({"report: stopped", "report: joined", "param: stopped", "param: joined",
                                     "input: stopped", "input: joined"}));
        QVERIFY(storeAliveAtEachJoin);
        QVERIFY(!report && !param && !input);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetClockSim)
#include "tst_mainwidgetclock_sim.moc"
