#include "mainwidgettest.h"
#include "simharness.h"

#include "basecomm.h"
#include "vbandplan.h"
#include "vbandscope.h"
#include "vmeter.h"
#include "vparammirror.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace mwtest;

// The whole window against the simulated board: start-up and the board's
// "ready", the posts that follow, reports on the meters, the warning line
// and the band scope, store changes from another thread, and a dropped and
// restored link.
class TestMainWidgetTickSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<QSignalSpy> m_posts;

    // What the scope label showed after each pass.
    QStringList m_texts;
    QStringList m_styles;
    int m_passes = 0;

    bool boardHas(const QString& field, const QString& value, int timeoutMs = 30000)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, timeoutMs);
    }

    bool sawText(const QString& text, int from = 0) const { return m_texts.indexOf(text, from) >= 0; }

    QStringList hostCommands() { return m_sim.value("get hostcmds").split(' ', Qt::SkipEmptyParts); }

    // Index of the last post of `key` in the spy, from `from` on; -1 if none.
    int lastPost(const QString& key, int from = 0) const
    {
        for (int i = m_posts->size() - 1; i >= from; --i) {
            if (m_posts->at(i).at(0).toString() == key)
                return i;
        }
        return -1;
    }

    // The forced mirroring pass ending at `end`: the 77 items with a "vi"
    // before each VFO item, contiguous.
    bool isForcedMirror(int end) const
    {
        QStringList expected;
        for (const QString& key : VParamMirror::mirroredKeys()) {
            if (key.startsWith(QLatin1String("vfo")))
                expected << QStringLiteral("vi");
            expected << key;
        }
        const int begin = end - expected.size() + 1;
        if (begin < 0)
            return false;
        for (int i = 0; i < expected.size(); ++i) {
            if (m_posts->at(begin + i).at(0).toString() != expected.at(i))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("vfoa", "freq", 7099000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14074000);
            s.setParamItem("vfob", "mode", 2);
            s.setParamItem("wparam", "show_rx_dbm", 1);
            s.setParamItem("wparam", "wf_speed", 0);
            s.setParamItem("wparam", "fftdec", 0);
        });
        w = std::make_unique<MainWidget>();
        m_posts = postSpy(w.get());
        // Runs right after each display pass (connected after the window's
        // own slot to the same timer).
        connect(w->displayTimer, &QTimer::timeout, this, [this] {
            ++m_passes;
            if (m_texts.isEmpty() || m_texts.last() != w->infoLine->text())
                m_texts << w->infoLine->text();
            if (m_styles.isEmpty() || m_styles.last() != w->infoLine->styleSheet())
                m_styles << w->infoLine->styleSheet();
        });
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }
    void init() { m_texts.clear(); }

    void readyBringsCalibrationHostCommandsAndEveryParameter()
    {
        // Information and calibration blocks read, the board ready: the
        // block comes back with the band plan's edges, then the commands.
        QVERIFY(krtest::waitFor([this] { return hostCommands().contains("0x8002"); }, 30000));
        const QStringList cmds = hostCommands();
        QVERIFY2(cmds.indexOf("0x8003") >= 0 && cmds.indexOf("0x8003") < cmds.indexOf("0x8002"),
                 qPrintable(cmds.join(' ')));
        QVERIFY(m_sim.value("get counts").contains(QRegularExpression("calwrites=[1-9]")));
        const QByteArray band = QByteArray::fromHex(m_sim.value("get reg 61725 20").toLatin1());   // 0xF000 + 285
        QCOMPARE(band.size(), 20);
        qint64 low = 0, high = 0;
        std::memcpy(&low, band.constData(), 8);
        std::memcpy(&high, band.constData() + 8, 8);
        const VBandMapItem& b160 = w->paramAdmin->bandPlan.bandItem(1);
        QCOMPARE(low, b160.edge.low);
        QCOMPARE(high, b160.edge.high);

        // The host commands were posted before the forced pass that follows
        // "ready"; that pass posts the whole list, "vi" before each VFO item.
        QVERIFY(krtest::waitFor([this] {
            const int cmd = lastPost("host_cmd");
            const int end = cmd < 0 ? -1 : lastPost("miceq_en", cmd);
            return end > cmd && isForcedMirror(end);
        }, 30000));
        QVERIFY(!w->baseband->basebandLost);
        QVERIFY(boardHas("vfoa:freq", "7099000"));
        QVERIFY(boardHas("vfob:freq", "14074000"));
        QVERIFY(boardHas("rxvol", w->paramAdmin->paramItem("wparam", "rxvol").value.toString()));
        QVERIFY(boardHas("fftdec", "0"));
    }

    void reportsMoveMetersAndFeedTheScope()
    {
        const QRegularExpression level("^-\\d{3}dBm$");
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(level) >= 0; }, 20000));
        // Between a pass and the next report, the needle shows the copy.
        QVERIFY(krtest::waitFor([this] {
            return !w->baseband->reportWaiting()
                && w->mainMeter->value == VBasebandState::rxMeterValue(w->baseband->rptLevel, w->mainMeter->maximum);
        }));
        // The simulated carriers over the noise, on the scope and the CAT line.
        QVERIFY(krtest::waitFor([this] {
            const QVector<float>& s = w->bandScope->samples;
            if (s.isEmpty())
                return false;
            const auto mm = std::minmax_element(s.begin(), s.end());
            return *mm.second - *mm.first > 20.0f;
        }));
        QCOMPARE(w->catScopeLine().size(), 475);

        // Tuned beside the carrier the level falls; back on it, it rises.
        const float onCarrier = w->baseband->rptLevel;
        w->paramAdmin->setParamItem("vfoa", "freq", 7150000);
        const int onMeter = VBasebandState::rxMeterValue(onCarrier, w->mainMeter->maximum);
        QVERIFY(krtest::waitFor([&] {
            return !w->baseband->reportWaiting() && w->baseband->rptLevel < onCarrier - 10.0f
                && w->mainMeter->value < onMeter;
        }, 20000));
        const int offMeter = w->mainMeter->value;
        w->paramAdmin->setParamItem("vfoa", "freq", 7099000);
        QVERIFY(krtest::waitFor([&] { return w->mainMeter->value > offMeter; }, 20000));
    }

    void warningsFollowStatusBitsAndBlink_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("text");
        QTest::newRow("dc in") << 14 << "DCIN TOO LOW!\n";
        QTest::newRow("no battery") << 5 << "BATTERY NOT FOUND!\n";
        QTest::newRow("battery hot") << 6 << "BATTERY HIGH TEMP!\n";
        QTest::newRow("battery cold") << 16 << "BATTERY LOW TEMP!\n";
        QTest::newRow("pa hot") << 7 << "PA HIGH TEMP!\n";
    }
    void warningsFollowStatusBitsAndBlink()
    {
        QFETCH(int, bit);
        QFETCH(QString, text);
        // A failed check leaves neither the bit nor the slow reports to the next row.
        bool cleared = false;
        const auto restore = qScopeGuard([&] {
            if (!cleared)
                m_sim.command(QString("status clear %1").arg(bit));
            m_sim.command("period 30");
        });
        // Slower reports: a report empties the line while receiving, so the
        // blinking shows best between them.
        QVERIFY(m_sim.command("period 300").startsWith("OK"));
        QVERIFY(m_sim.command(QString("status set %1").arg(bit)).startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return sawText(text); }, 20000));
        QCOMPARE(w->infoLine->styleSheet(), VBasebandState::kWarnStyleActive);
        const int shown = m_texts.indexOf(text);
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QString(), shown) > shown; }));
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(text, shown + 1) > shown; }));

        cleared = true;
        QVERIFY(m_sim.command(QString("status clear %1").arg(bit)).startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return w->infoLine->styleSheet() == VBasebandState::kWarnStyleClear; }, 20000));
        QVERIFY(m_sim.command("period 30").startsWith("OK"));
        m_texts.clear();
        const int passes = m_passes;
        QVERIFY(krtest::waitFor([&] { return m_passes > passes + 20; }));
        QVERIFY(!sawText(text));
    }

    void storeChangeFromAnotherThreadArrivesDecoded()
    {
        // The knob and the CAT server write the store from their own threads.
        VParamAdmin* store = w->paramAdmin;
        std::unique_ptr<QThread> writer(QThread::create([store] {
            store->setParamItem("wparam", "rxvol", 23);
            store->setParamItem("wparam", "kr", 3.2);
            store->setParamItem("wparam", "txpwr", 4.7);
            store->setParamItem("vfob", "freq", 7074000);
            store->setParamItem("wparam", "rit", -120);
        }));
        writer->start();
        QVERIFY(writer->wait(10000));
        QVERIFY(boardHas("rxvol", "23"));
        QVERIFY(boardHas("kr", "32"));
        QVERIFY(boardHas("txpwr", "47"));
        QVERIFY(boardHas("vfob:freq", "7074000"));
        QVERIFY(boardHas("rit", "-120"));
    }

    void calibrationAndUpgradeSlots()
    {
        // Host commands go to the board at once, from the GUI thread.
        w->slot_saveCalibrateParameters();
        w->slot_receiveCommand(0x8009);
        const QStringList cmds = hostCommands();
        QVERIFY2(cmds.size() >= 2 && cmds.at(cmds.size() - 2) == "0x8005" && cmds.last() == "0x8009",
                 qPrintable(cmds.join(' ')));
        // A calibration value is posted unchanged.
        w->slot_calibrateParameterChanged(QStringLiteral("rxvol"), 31);
        QVERIFY(boardHas("rxvol", "31"));
        w->paramAdmin->setParamItem("wparam", "rxvol", 31);

        // The firmware upgrade pauses the reports and resumes them.
        const auto resume = qScopeGuard([this] {
            if (w->baseComm->isPaused())
                w->slot_uartSuspend(false);
        });
        w->slot_uartSuspend(true);
        QVERIFY(w->baseComm->isPaused());
        w->slot_uartSuspend(false);
        QVERIFY(!w->baseComm->isPaused());
        m_texts.clear();
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QRegularExpression("^-\\d{3}dBm$")) >= 0; }, 20000));
    }

    void boardInItsLoaderIsShownAsSilent()
    {
        // A board left in its boot loader answers on the bus but reports
        // nothing: the window says so for as long as it lasts.
        const QString notice = QStringLiteral("THE BASEBAND SENDS NO REPORTS");
        QVERIFY(w->infoLabel->isHidden() || w->infoLabel->text() != notice);
        // A failed check leaves the board out of its loader and the reports
        // running for the next case.
        const auto restore = qScopeGuard([this] {
            if (w->baseComm->isPaused())
                w->slot_uartSuspend(false);
            m_sim.command("boot leave");
        });
        QVERIFY(m_sim.command("boot enter").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return !w->infoLabel->isHidden() && w->infoLabel->text() == notice; }, 20000));
        // It stays while the silence lasts (the label is shown for less
        // than two seconds at a time and renewed).
        QTest::qWait(2500);
        QVERIFY(!w->infoLabel->isHidden());
        QCOMPARE(w->infoLabel->text(), notice);
        QVERIFY(!w->baseband->basebandLost);
        QVERIFY(m_sim.command("boot leave").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return w->infoLabel->isHidden(); }, 20000));

        // While the upgrade holds the line nothing is expected from it.
        w->slot_uartSuspend(true);
        QVERIFY(m_sim.command("boot enter").startsWith("OK"));
        QTest::qWait(4500);
        QVERIFY(w->infoLabel->isHidden() || w->infoLabel->text() != notice);
        QVERIFY(m_sim.command("boot leave").startsWith("OK"));
        w->slot_uartSuspend(false);
        m_texts.clear();
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QRegularExpression("^-\\d{3}dBm$")) >= 0; }, 20000));
    }

    void lostReportLineIsShownAsSilent()
    {
        // The report line alone goes (a serial adapter unplugged) while the
        // board and its bus stay up: the link closes the line and waits for
        // it, and the window says the board sends no reports until a new
        // line brings them back.
        const QString notice = QStringLiteral("THE BASEBAND SENDS NO REPORTS");
        QVERIFY(w->infoLabel->isHidden() || w->infoLabel->text() != notice);
        QCOMPARE(m_sim.command("node hangup ttyS1"), QStringLiteral("OK hung up"));
        // A failed check leaves no hung-up line to the next case: a new one
        // is made and the link given time to open it.
        bool recreated = false;
        const auto restore = qScopeGuard([&] {
            if (recreated)
                return;
            m_sim.command("node create ttyS1");
            if (!krtest::waitFor([&] { return w->baseComm->portDescriptor() > 0; }, 20000))
                qWarning("the link did not open the report line made again after the failure");
        });
        QVERIFY2(krtest::waitFor([&] { return w->baseComm->portDescriptor() < 0; }, 20000),
                 "the link kept the hung-up line");
        QVERIFY(krtest::waitFor([&] { return !w->infoLabel->isHidden() && w->infoLabel->text() == notice; }, 20000));
        QTest::qWait(2500);
        QVERIFY(!w->infoLabel->isHidden());
        QCOMPARE(w->infoLabel->text(), notice);
        QVERIFY(!w->baseband->basebandLost);

        recreated = true;
        QCOMPARE(m_sim.command("node create ttyS1"), QStringLiteral("OK created"));
        QVERIFY2(krtest::waitFor([&] { return w->baseComm->portDescriptor() > 0; }, 20000),
                 "the link never opened the new line");
        QVERIFY(krtest::waitFor([&] { return w->infoLabel->isHidden(); }, 20000));
        m_texts.clear();
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QRegularExpression("^-\\d{3}dBm$")) >= 0; }, 20000));
    }

    void linkDropShowsDisconnectedAndReconnectPostsAll()
    {
        bool restored = false;
        const auto restore = qScopeGuard([&] {
            if (!restored)
                m_sim.command("link restore");
        });
        QCOMPARE(m_sim.command("link drop"), QStringLiteral("OK down"));
        QVERIFY(krtest::waitFor([this] { return w->baseband->basebandLost; }, 30000));
        QVERIFY(krtest::waitFor([this] { return sawText("BASEBAND\nDISCONNECTED"); }));
        QCOMPARE(w->infoLine->styleSheet(), VBasebandState::kWarnStyleActive);

        // Changed while the board is away: reaches it with the reconnection.
        w->paramAdmin->setParamItem("wparam", "rxvol", 41);
        const int before = m_posts->size();
        restored = true;
        QCOMPARE(m_sim.command("link restore"), QStringLiteral("OK up"));
        QVERIFY(krtest::waitFor([this] { return !w->baseband->basebandLost; }, 30000));
        QVERIFY(krtest::waitFor([&] {
            const int cmd = lastPost("host_cmd", before);
            const int end = cmd < 0 ? -1 : lastPost("miceq_en", cmd);
            return end > cmd && isForcedMirror(end);
        }, 30000));
        QVERIFY(boardHas("rxvol", "41"));
        QVERIFY(krtest::waitFor([this] { return w->infoLine->styleSheet() == VBasebandState::kWarnStyleClear; }));
        // Reports flow again.
        m_texts.clear();
        QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QRegularExpression("^-\\d{3}dBm$")) >= 0; }, 20000));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetTickSim)
#include "tst_mainwidgettick_sim.moc"
