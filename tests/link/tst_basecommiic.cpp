#include "basecommiic.h"
#include "fakei2cbus.h"
#include "krtest.h"
#include "threadspy.h"
#include "vtransmitepoch.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

Q_DECLARE_METATYPE(QVariant)

// The parameter link: work image, connection, queue pacing, rewrites and
// failures, against a bus in memory with the sleeps recorded, not slept.
class TestBaseCommIIC : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void workImageField_data();
    void workImageField();
    void workImageRules();
    void initialPassbands();
    void connectionPhase();
    void lostSignalEveryTwentyTries();
    void connectThenCalibrationAndHostCommands();
    void queuePacing();
    void firstItemGoesAheadAndDropsItsKeys();
    void frequencyWritesAreReported();
    void periodicFullRewrite();
    void singleWriteFailuresAreIgnored();
    void tenFailedRewritesReconnect();
    void directCalls();
    void workerThreadStartsAndStops();
    void stopWhileBoardAbsent();
    void stopDeliversWhatIsQueued();
    void lastSentIsWhatTheBoardWasSent();
    void operatorRequestsShareTheTransmitBit_data();
    void operatorRequestsShareTheTransmitBit();
    void keyOnsQueuedAtTheCountOutAreDropped();
    void aBoardCountedOutKeysNothingOnItsReturn();
    void aKeyOnAsTheBoardIsToldBackKeys();
    void aFailedWriteIsOwedUntilTheBoardTakesIt();
    void transmitChangesAreCounted();
    void boardsOwnOnlyOnceTheUnKeyIsOnTheBoard();
    void aFailedKeyOnIsToldAndNeverKeysLater_data();
    void aFailedKeyOnIsToldAndNeverKeysLater();
    void scatteredFailuresCountNoBoardOut();

private:
    void makeLink();
    QByteArray calBlock() const;
    // A worker in `thread` on the bus, its board connected; deleted when the
    // thread finishes. Null when it never reported the connection.
    BaseCommIIC* startConnectedWorker(QThread& thread);
    // Passes until the link asks to reconnect (at most 5000) and the last
    // pass's answer.
    std::pair<int, BaseCommIIC::PassResult> passesUntilReconnect();

    std::shared_ptr<FakeI2cBus> m_bus;
    std::unique_ptr<BaseCommIIC> m_link;
    QList<int> m_sleeps;
};

std::pair<int, BaseCommIIC::PassResult> TestBaseCommIIC::passesUntilReconnect()
{
    int passes = 0;
    BaseCommIIC::PassResult r = BaseCommIIC::PassContinue;
    while (r == BaseCommIIC::PassContinue && passes < 5000) {
        r = m_link->workPass();
        ++passes;
    }
    return {passes, r};
}

void TestBaseCommIIC::init()
{
    m_bus = std::make_shared<FakeI2cBus>();
    m_sleeps.clear();
    makeLink();
}

void TestBaseCommIIC::makeLink()
{
    m_link.reset(new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72));
    m_link->setBus(m_bus);
    m_link->setSleepFunction([this](int ms) { m_sleeps.append(ms); });
}

// The last value the log wrote into the work-image word at `offset`, by a
// word write or a whole image; false when none did.
static bool lastWordWritten(const QList<FakeTransfer>& log, int offset, quint32* value)
{
    bool found = false;
    for (const FakeTransfer& t : log) {
        const int at = offset - t.reg;
        if (t.readLen < 0 && t.reg >= 0 && at >= 0 && t.data.size() >= at + 4) {
            std::memcpy(value, t.data.constData() + at, 4);
            found = true;
        }
    }
    return found;
}

QByteArray TestBaseCommIIC::calBlock() const
{
    QByteArray cal(507, '\0');
    for (int i = 0; i < cal.size(); ++i)
        cal[i] = char(i * 7);
    return cal;
}

void TestBaseCommIIC::workImageField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("word");

    auto row = [](const char* key, QVariant v, int off, quint32 w) {
        QTest::addRow("%s=%s", key, qPrintable(v.toString())) << QString::fromLatin1(key) << v << off << w;
    };
    row("vfoa:freq", 14074000, 4, 14074000u);
    row("vfoa:att", 1, 8, 1u);
    row("vfoa:pre", 2, 12, 2u);
    row("vfoa:mode", 2, 16, 2u);
    row("vfoa:agc", 3, 20, 3u);
    row("vfob:freq", 7100000, 28, 7100000u);
    row("vfob:att", 1, 32, 1u);
    row("vfob:pre", 1, 36, 1u);
    row("vfob:mode", 8, 40, 8u);
    row("vfob:agc", 2, 44, 2u);
    row("VFOA:FREQ", 3500000, 4, 3500000u);
    row("sple", 1, 48, 1u << 1);
    row("rece", 1, 48, 1u << 3);
    row("swrt", 1, 48, 1u << 4);
    row("tune_flag", 1, 48, 1u << 5);
    row("atue", 1, 48, 1u << 12);
    row("tune", 1, 48, 1u << 13);
    row("mtx", 1, 48, 1u << 14);
    row("cal", 1, 48, 1u << 15);
    row("pof", 1, 48, 1u << 16);
    row("iptt", 1, 48, 1u << 18);
    row("civptt", 5, 48, 1u << 18);
    row("caltx", 1, 48, 1u << 20);
    row("bias_drive_off", 1, 48, 1u << 21);
    row("bias_final_off", 1, 48, 1u << 22);
    row("iqswap", 1, 48, 1u << 23);
    row("vi", 1, 52, 1u);
    row("vi", 0x1FF, 52, 0xFFu);
    row("vm", 1, 52, 1u << 16);
    row("rxvol", 30, 56, 30u);
    row("rfg", 200, 60, 200u);
    row("txpwr", 50, 60, 50u << 8);
    row("atuparam", 0x11403, 68, 0x11403u);
    row("ling", 1, 80, 1u);
    row("loutg", 2, 80, 2u << 8);
    row("imicg", 3, 80, 3u << 16);
    row("hmicg", 4, 80, 4u << 24);
    row("micsel", 2, 84, 2u);
    row("micsel", 7, 84, 3u);
    row("pttmode", 1, 84, 1u << 2);
    row("chge", 1, 84, 1u << 4);
    row("spmode", 1, 84, 1u << 5);
    row("auxiqen", 1, 84, 1u << 6);
    row("sqlthr", 30, 84, 30u << 8);
    row("sqlthr_fm", 40, 84, 40u << 16);
    row("sql_enable", 1, 84, 1u << 24);
    row("voxg", 127, 88, 127u);
    row("voxag", 5, 88, 5u << 7);
    row("voxdly", 500, 88, 500u << 14);
    row("voxe", 1, 88, 1u << 26);
    row("nrthr", 10, 92, 10u);
    row("nbw", 3, 92, 3u << 8);
    row("nbthr", 7, 92, 7u << 16);
    row("nre", 1, 92, 1u << 24);
    row("nbe", 1, 92, 1u << 25);
    row("dnfcnt", 1000, 96, 1000u);
    row("dnfwidth", 100, 96, 100u << 12);
    row("dnfe", 2, 96, 2u << 24);
    row("cmplevel", 5, 100, 5u);
    row("cmpe", 1, 100, 1u << 4);
    row("agcknee", -10, 108, 0xF6u);
    row("agcslope", 500, 108, 4u << 8);
    row("agchang", 1, 108, 1u << 12);
    row("monilevel", 9, 116, 9u);
    row("fftdec", 2, 116, 2u << 8);
    row("fft_zoom_cw", 3, 116, 3u << 12);
    row("rx_filter", (300 << 16) | 2700, 120, (300u << 16) | 2700u);
    row("cwdecthresh", 20, 128, 20u);
    row("cwdecoder", 1, 128, 1u << 8);
    row("ks", 25, 132, 25u);
    row("km", 2, 132, 2u << 8);
    row("kimb", 1, 132, 1u << 10);
    row("cwtone", 700, 132, 700u << 12);
    row("cwvol", 20, 132, 20u << 23);
    row("cwtrain", 1, 132, 1u << 29);
    row("qsktime", 300, 136, 300u);
    row("kr", 32, 136, 32u << 16);
    row("rxeq_p1", 3, 140, 3u);
    row("rxeq_p5", 31, 140, 31u << 20);
    row("rxeq_en", 1, 140, 1u << 25);
    row("rxeqwfm_p2", 4, 144, 4u << 5);
    row("rxeqwfm_en", 1, 144, 1u << 25);
    row("miceq_p3", 7, 148, 7u << 10);
    row("miceq_p4", 9, 148, 9u << 15);
    row("miceq_en", 1, 148, 1u << 25);
    row("bias_drive", 1200, 164, 1200u);
    row("bias_final", 800, 164, 800u << 16);
    row("rit", -100, 168, 0xFFFFFF9Cu);
    row("xit", 250, 172, 250u);
    row("filter_ssb", (200 << 16) | 2800, 176, (200u << 16) | 2800u);
    row("filter_cw", 500, 184, 500u);
    row("filter_am", 5000, 188, 5000u);
    row("filter_nfm", 8000, 192, 8000u);
    row("filter_wfm", 15000, 196, 15000u);
    row("nosuch", 77, 0, 0u);
    row("cmd", QStringLiteral("other"), 0, 0u);
}

void TestBaseCommIIC::workImageField()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, offset);
    QFETCH(quint32, word);
    basecommiic_pack image = BaseCommIIC::initialWorkImage();
    const basecommiic_pack before = image;
    QCOMPARE(BaseCommIIC::updateWorkImage(image, key, value, false), offset);
    quint32 got;
    std::memcpy(&got, reinterpret_cast<const char*>(&image) + offset, 4);
    QCOMPARE(got, word);
    // Nothing else in the image moved.
    std::memcpy(reinterpret_cast<char*>(&image) + offset, reinterpret_cast<const char*>(&before) + offset, 4);
    QCOMPARE(std::memcmp(&image, &before, sizeof image), 0);
}

void TestBaseCommIIC::workImageRules()
{
    basecommiic_pack img = BaseCommIIC::initialWorkImage();
    BaseCommIIC::updateWorkImage(img, QStringLiteral("vfoa:freq"), 145000000, true);
    QCOMPARE(img.vfoa.freq, 5060000u);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("vfob:freq"), 145000000, true);
    QCOMPARE(img.vfob.freq, 5060000u);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("vfoa:freq"), 54000000, true);
    QCOMPARE(img.vfoa.freq, 54000000u);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("vfoa:freq"), 145000000, false);
    QCOMPARE(img.vfoa.freq, 145000000u);

    BaseCommIIC::updateWorkImage(img, QStringLiteral("iptt"), 1, false);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("civptt"), 0, false);
    QCOMPARE(img.wparam.flags & (1u << 18), 0u);

    BaseCommIIC::updateWorkImage(img, QStringLiteral("rfg"), 77, false);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("txpwr"), 50, false);
    QCOMPARE(img.wparam.rfgpwr, (50u << 8) | 77u);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("txpwr"), 0x1FF, false);   // low bits only
    QCOMPARE(img.wparam.rfgpwr, (0xFFu << 8) | 77u);

    BaseCommIIC::updateWorkImage(img, QStringLiteral("atue"), 1, false);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("mtx"), 1, false);
    BaseCommIIC::updateWorkImage(img, QStringLiteral("atue"), 0, false);
    QCOMPARE(img.wparam.flags, 1u << 14);

    // A text that is not a number sends 0 rather than garbage.
    BaseCommIIC::updateWorkImage(img, QStringLiteral("rxvol"), QStringLiteral("loud"), false);
    QCOMPARE(img.wparam.rxvol, 0u);
    // Unsigned values above the signed range pass unchanged.
    BaseCommIIC::updateWorkImage(img, QStringLiteral("atuparam"), 0xFFFFFFFFu, false);
    QCOMPARE(img.wparam.atuparam, 0xFFFFFFFFu);
}

void TestBaseCommIIC::initialPassbands()
{
    const basecommiic_pack img = BaseCommIIC::initialWorkImage();
    QCOMPARE(img.wparam.filter_ssb, (300u << 16) | 3000u);
    QCOMPARE(img.wparam.filter_ssb2, (300u << 16) | 3000u);
    QCOMPARE(img.wparam.filter_cw, 800u);
    QCOMPARE(img.wparam.filter_am, 6000u);
    QCOMPARE(img.wparam.filter_nfm, 9000u);
    QCOMPARE(img.wparam.filter_wfm, 16000u);
    QCOMPARE(img.vfoa.freq, 0u);
    QCOMPARE(img.wparam.flags, 0u);
}

void TestBaseCommIIC::connectionPhase()
{
    QByteArray info(129, '\0');
    std::memcpy(info.data() + 1, "HW-1", 4);
    std::memcpy(info.data() + 33, "FPGA-2", 6);
    m_bus->set(0x0000, info);
    m_bus->set(0x0100, calBlock());

    // Not ready: only the ready byte is read.
    m_bus->set(0x2000, QByteArray(1, '\0'));
    QVERIFY(!m_link->connectOnce());
    QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].reg, 0x2000);
    QCOMPARE(log[0].readLen, 1);
    QCOMPARE(log[0].address, quint16(0x72));
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().hw_version), QByteArray("--"));

    // Ready, but the calibration read fails: not connected, tried again later.
    m_bus->set(0x2000, QByteArray(1, '\1'));
    m_bus->failRegs = {0x0100};
    QVERIFY(!m_link->connectOnce());
    m_bus->failRegs.clear();

    // Ready with both blocks: connected, both blocks kept.
    QVERIFY(m_link->connectOnce());
    log = m_bus->takeLog();
    QCOMPARE(log.last().reg, 0x0100);
    QCOMPARE(log.last().readLen, 507);
    QCOMPARE(log[log.size() - 2].reg, 0x0000);
    QCOMPARE(log[log.size() - 2].readLen, 129);
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().hw_version), QByteArray("HW-1"));
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().fpga_version), QByteArray("FPGA-2"));
    // A text that fills its field has no NUL: it is kept whole, its neighbour untouched.
    std::memset(info.data() + 65, 'W', 32);
    m_bus->set(0x0000, info);
    QVERIFY(m_link->connectOnce());
    m_bus->takeLog();
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().fw_version, 32), QByteArray(32, 'W'));
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().fw_build, 32), QByteArray(32, '\0'));
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().fpga_version), QByteArray("FPGA-2"));
    const TRX_CALIBRATE cal = m_link->calibrateData();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&cal), 507), calBlock());

    // A read failure of the ready byte is a time-out, not a connection.
    m_bus->failReads = true;
    QVERIFY(!m_link->connectOnce());
}

void TestBaseCommIIC::lostSignalEveryTwentyTries()
{
    m_bus->set(0x2000, QByteArray(1, '\0'));
    QSignalSpy spy(m_link.get(), &BaseCommIIC::sig_basebandStateChanged);
    for (int i = 0; i < 39; ++i)
        QVERIFY(!m_link->connectOnce());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QVERIFY(!m_link->connectOnce());
    QCOMPARE(spy.count(), 2);
}

void TestBaseCommIIC::connectThenCalibrationAndHostCommands()
{
    m_bus->set(0x2000, QByteArray(1, '\1'));
    m_bus->set(0x0100, calBlock());
    QVERIFY(m_link->connectOnce());
    m_link->resetConnectedState();
    m_bus->takeLog();

    // What the main window does on state 1: rewrite the block, then 0x8003, 0x8002.
    TRX_CALIBRATE cal = m_link->calibrateData();
    cal.fullband_tx = 1;
    m_link->setCalibrateBlock(cal);
    m_link->updateCalibrateData();
    m_link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8003u);
    m_link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8002u);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
    const QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].reg, 0xF000);
    QCOMPARE(log[0].data.size(), 507);
    QCOMPARE(quint8(log[0].data.at(280)), quint8(1));
    QCOMPARE(log[1].reg, 0xFFFE);
    QCOMPARE(log[1].data, QByteArray::fromHex("0380"));
    QCOMPARE(log[2].reg, 0xFFFE);
    QCOMPARE(log[2].data, QByteArray::fromHex("0280"));
    QCOMPARE(m_sleeps, (QList<int>{1, 1, 1}));
}

void TestBaseCommIIC::queuePacing()
{
    m_link->resetConnectedState();
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 7074000);
    m_link->slot_recieveParamItem(QStringLiteral("cmd"), QStringLiteral("paramInited"));
    m_link->slot_recieveParamItem(QStringLiteral("wbrm"), 1);
    m_link->slot_recieveParamItem(QStringLiteral("vfob:freq"), 145000000);
    m_link->slot_recieveParamItem(QStringLiteral("txpwr"), 50);
    m_link->slot_recieveParamItem(QStringLiteral("nosuch"), 1);
    QCOMPARE(m_link->queuedCount(), 5);   // "paramInited" never queued
    for (int i = 0; i < 5; ++i)
        m_link->workPass();
    QCOMPARE(m_link->queuedCount(), 0);
    const QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 4);   // "wbrm" only sets the flag
    QCOMPARE(log[0].reg, 4);
    QCOMPARE(log[0].data, QByteArray::fromHex("d0f06b00"));   // 7074000
    QCOMPARE(log[1].reg, 28);
    quint32 v;
    std::memcpy(&v, log[1].data.constData(), 4);
    QCOMPARE(v, 5060000u);   // the wide-band receiver rule applied in order
    QCOMPARE(log[2].reg, 60);
    QCOMPARE(log[2].data, QByteArray::fromHex("00320000"));
    QCOMPARE(log[3].reg, 0);   // a key outside the map rewrites the reserved word
    QCOMPARE(log[3].data, QByteArray(4, '\0'));
    QCOMPARE(m_sleeps, (QList<int>{10, 1, 10, 10, 10}));
}

void TestBaseCommIIC::firstItemGoesAheadAndDropsItsKeys()
{
    // A transmitter released while retunes and a keying wait: the release is
    // written first, and neither the queued retune nor the queued keying of
    // the same key reaches the board after it.
    m_link->resetConnectedState();
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 7074000);
    m_link->slot_recieveParamItem(QStringLiteral("swrt"), 1);
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 30);
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 7075000);
    m_link->slot_recieveParamItemFirst(QStringLiteral("swrt"), 0, {QStringLiteral("vfoa:freq")});
    QCOMPARE(m_link->queuedCount(), 2);
    m_link->workPass();
    m_link->workPass();
    QCOMPARE(m_link->queuedCount(), 0);
    const QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].reg, 48);   // the transmit bits
    QCOMPARE(m_link->workImage().wparam.flags & 0x10u, 0u);
    QCOMPARE(log[1].reg, 56);   // rxvol: other items stay in order
}

void TestBaseCommIIC::frequencyWritesAreReported()
{
    m_link->resetConnectedState();
    QSignalSpy reports(m_link.get(), &BaseCommIIC::sig_postReportMessage);
    m_link->slot_recieveParamItem(QStringLiteral("vfob:freq"), 14074000);
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 30);
    m_link->workPass();
    m_link->workPass();
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(0).toString(), QStringLiteral("vfob:freq"));
    QCOMPARE(reports.at(0).at(1).toInt(), 14074000);
    // A write the board did not take is not reported.
    m_bus->failWrites = true;
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 7074000);
    m_link->workPass();
    QCOMPARE(reports.count(), 1);
}

void TestBaseCommIIC::periodicFullRewrite()
{
    m_link->resetConnectedState();
    for (int i = 0; i < 99; ++i)
        m_link->workPass();
    QCOMPARE(m_bus->takeLog().size(), 0);
    m_link->workPass();
    QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].reg, 0);
    QCOMPARE(log[0].data.size(), 216);
    // A single update restarts the idle count: the next rewrite is 100 idle
    // passes after it, and carries the update.
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 12);
    m_link->workPass();
    for (int i = 0; i < 99; ++i)
        m_link->workPass();
    log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    m_link->workPass();
    log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].data.size(), 216);
    QCOMPARE(quint8(log[0].data.at(56)), quint8(12));
    QVERIFY(m_sleeps.size() == 201 && m_sleeps.count(10) == 201);
}

void TestBaseCommIIC::singleWriteFailuresAreIgnored()
{
    m_link->resetConnectedState();
    m_bus->failWrites = true;
    for (int i = 0; i < 50; ++i) {
        m_link->slot_recieveParamItem(QStringLiteral("rxvol"), i);
        QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
    }
    QCOMPARE(m_link->workImage().wparam.rxvol, 49u);   // the image keeps the value for the next rewrite
}

void TestBaseCommIIC::tenFailedRewritesReconnect()
{
    m_link->resetConnectedState();
    m_bus->failWrites = true;
    const auto [passes, r] = passesUntilReconnect();
    QCOMPARE(r, BaseCommIIC::PassReconnect);
    QCOMPARE(passes, 1000);   // the tenth failed rewrite, 100 idle passes apart
    // A failure count is per connection.
    m_link->resetConnectedState();
    m_bus->failWrites = false;
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
}

void TestBaseCommIIC::directCalls()
{
    QCOMPARE(m_link->setCalibrateData(QStringLiteral("host_cmd"), 0x18004u), 0);
    QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].reg, 0xFFFE);
    QCOMPARE(log[0].data, QByteArray::fromHex("0480"));   // low 16 bits
    QCOMPARE(m_link->setCalibrateData(QStringLiteral("other"), 1), 0);
    QCOMPARE(m_bus->takeLog().size(), 0);
    m_bus->failWrites = true;
    QVERIFY(m_link->setCalibrateData(QStringLiteral("host_cmd"), 0x8005u) < 0);
    m_bus->failWrites = false;

    QByteArray text(64, 'x');
    std::memcpy(text.data(), "CQ DE K1ABC\0junk", 16);
    m_bus->set(0x3000, text);
    QString s = QStringLiteral(">");
    QCOMPARE(m_link->decodeTextMessage(s), 0);
    QCOMPARE(s, QStringLiteral(">CQ DE K1ABC"));
    m_bus->set(0x3000, QByteArray(64, 'A'));   // no NUL: at most 64 bytes
    s.clear();
    m_link->decodeTextMessage(s);
    QCOMPARE(s, QString(64, QLatin1Char('A')));
    const float wpm = 22.5f;
    m_bus->set(0x3040, QByteArray(reinterpret_cast<const char*>(&wpm), 4));
    QCOMPARE(m_link->cwDecodeWPM(), 22.5f);
    m_bus->failReads = true;
    s = QStringLiteral("keep");
    m_link->decodeTextMessage(s);
    QCOMPARE(s, QStringLiteral("keep"));
    QCOMPARE(m_link->cwDecodeWPM(), 0.0f);
}

BaseCommIIC* TestBaseCommIIC::startConnectedWorker(QThread& thread)
{
    m_bus->set(0x2000, QByteArray(1, '\1'));
    m_bus->set(0x0100, calBlock());
    auto* link = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    link->setBus(m_bus);
    link->moveToThread(&thread);
    connect(&thread, &QThread::started, link, &BaseCommIIC::start);
    connect(&thread, &QThread::finished, link, &QObject::deleteLater);
    krtest::ThreadSpy state(link, &BaseCommIIC::sig_basebandStateChanged);
    thread.start();
    if (krtest::waitFor([&] { return state.count() >= 1; }) && state.at(0).at(0).toInt() == 1)
        return link;
    link->stop();
    thread.quit();
    thread.wait();
    return nullptr;
}

void TestBaseCommIIC::workerThreadStartsAndStops()
{
    QThread thread;
    BaseCommIIC* link = startConnectedWorker(thread);
    QVERIFY2(link, "the worker never reported the board connected");
    link->slot_recieveParamItem(QStringLiteral("vfoa:mode"), 3);
    QVERIFY(krtest::waitFor([&] {
        for (const FakeTransfer& t : m_bus->takeLog())
            if (t.reg == 16 && t.data == QByteArray::fromHex("03000000"))
                return true;
        return false;
    }));
    link->stop();
    thread.quit();
    QVERIFY(thread.wait(10000));
}

void TestBaseCommIIC::stopWhileBoardAbsent()
{
    m_bus->failReads = true;
    auto* link = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    link->setBus(m_bus);
    QThread thread;
    link->moveToThread(&thread);
    connect(&thread, &QThread::started, link, &BaseCommIIC::start);
    connect(&thread, &QThread::finished, link, &QObject::deleteLater);
    thread.start();
    QVERIFY(krtest::waitFor([&] { return !m_bus->takeLog().isEmpty(); }));
    link->stop();
    thread.quit();
    QVERIFY(thread.wait(10000));
}

// A transmit request written off just before the worker is stopped reaches
// the board, however much was queued ahead of it; so do the host commands.
void TestBaseCommIIC::stopDeliversWhatIsQueued()
{
    QThread thread;
    BaseCommIIC* link = startConnectedWorker(thread);
    QVERIFY2(link, "the worker never reported the board connected");
    constexpr quint32 kPtt = 1u << 18;
    quint32 flags = 0;
    link->slot_recieveParamItem(QStringLiteral("iptt"), 1);
    QVERIFY(krtest::waitFor([&] {
        lastWordWritten(m_bus->takeLog(), 48, &flags);
        return (flags & kPtt) != 0;
    }));

    // Far more than the worker writes before it sees the stop.
    for (int i = 0; i < 2000; ++i)
        link->slot_recieveParamItem(QStringLiteral("rxvol"), i % 100);
    link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x1234);
    link->slot_recieveParamItem(QStringLiteral("iptt"), 0);
    link->stop();
    thread.quit();
    QVERIFY(thread.wait(10000));

    const QList<FakeTransfer> log = m_bus->takeLog();
    QVERIFY(lastWordWritten(log, 48, &flags));
    QCOMPARE(flags & kPtt, 0u);
    quint32 volume = 0;
    QVERIFY(lastWordWritten(log, 56, &volume));
    QCOMPARE(volume, 99u);   // the last one posted
    QVERIFY(std::any_of(log.begin(), log.end(), [](const FakeTransfer& t) {
        return t.reg == 0xFFFE && t.data == QByteArray::fromHex("3412");
    }));
}

namespace {

constexpr quint32 kPttBit = 1u << 18;
// Every bit of the flag word that keys the board.
constexpr quint32 kKeyingBits = (1u << 4) | (1u << 14) | (1u << 18) | (1u << 20);

} // namespace

// One route to the board: what it was last sent for a key, whoever posted
// it, queued or taken into the image; a queued value dropped ahead of a
// release never reached it.
void TestBaseCommIIC::lastSentIsWhatTheBoardWasSent()
{
    m_link->resetConnectedState();
    quint32 word = 0;
    QVERIFY(!m_link->lastSent(QStringLiteral("vi"), &word));
    // Two posters on the one route (the display step's A/B, the mirror's
    // catch-up): the last one queued is what the board gets.
    m_link->slot_recieveParamItem(QStringLiteral("vi"), 1);
    m_link->slot_recieveParamItem(QStringLiteral("vfob:freq"), 7100000u);
    m_link->slot_recieveParamItem(QStringLiteral("vi"), 0);
    QVERIFY(m_link->lastSent(QStringLiteral("vi"), &word));
    QCOMPARE(word, 0u);
    for (int i = 0; i < 3; ++i)
        m_link->workPass();
    QCOMPARE(m_link->queuedCount(), 0);
    QVERIFY(m_link->lastSent(QStringLiteral("vi"), &word));
    QCOMPARE(word, 0u);
    QVERIFY(m_link->lastSent(QStringLiteral("vfob:freq"), &word));
    QCOMPARE(word, 7100000u);
    // Signed values as the board's word.
    m_link->slot_recieveParamItem(QStringLiteral("rit"), -10);
    QVERIFY(m_link->lastSent(QStringLiteral("rit"), &word));
    QCOMPARE(word, 0xFFFFFFF6u);

    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 14000000);
    m_link->workPass();
    m_link->workPass();
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 14100000);
    QVERIFY(m_link->lastSent(QStringLiteral("vfoa:freq"), &word));
    QCOMPARE(word, 14100000u);
    m_link->slot_recieveParamItemFirst(QStringLiteral("swrt"), 0, {QStringLiteral("vfoa:freq")});
    QVERIFY(m_link->lastSent(QStringLiteral("vfoa:freq"), &word));
    QCOMPARE(word, 14000000u);
    // What the worker delivers as it stops counts as sent too.
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:mode"), 3);
    m_link->deliverQueued();
    QVERIFY(m_link->lastSent(QStringLiteral("vfoa:mode"), &word));
    QCOMPARE(word, 3u);
    QVERIFY(!m_link->lastSent(QStringLiteral("host_cmd"), &word));
}

void TestBaseCommIIC::operatorRequestsShareTheTransmitBit_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("endsFirst");
    QTest::newRow("PTT, then CAT; CAT ends first") << "iptt" << "civptt" << "civptt";
    QTest::newRow("PTT, then CAT; PTT ends first") << "iptt" << "civptt" << "iptt";
    QTest::newRow("CAT, then PTT; CAT ends first") << "civptt" << "iptt" << "civptt";
    QTest::newRow("CAT, then PTT; PTT ends first") << "civptt" << "iptt" << "iptt";
}

// The built-in PTT's and CAT's requests are one bit on the board: it stays
// keyed while either stands and falls with the last one's end. Each end
// comes from its requester's own thread by the road ahead of the queue, and
// reaches the board while this (the window's) thread processes no event.
void TestBaseCommIIC::operatorRequestsShareTheTransmitBit()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, endsFirst);
    const QString endsLast = endsFirst == first ? second : first;
    QThread thread;
    BaseCommIIC* link = startConnectedWorker(thread);
    QVERIFY2(link, "the worker never reported the board connected");
    auto stop = qScopeGuard([&] {
        link->stop();
        thread.quit();
        thread.wait(10000);
    });
    QList<FakeTransfer> log;
    // Polls the bus without the event loop.
    auto until = [&](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            log += m_bus->takeLog();
            if (done())
                return true;
            if (t.elapsed() > 60000)
                return false;
            QThread::msleep(2);
        }
    };
    auto keyed = [&] {
        quint32 flags = 0;
        return lastWordWritten(log, 48, &flags) && (flags & kPttBit) != 0;
    };
    auto volumeWritten = [&](quint32 want) {
        quint32 v = 0;
        return lastWordWritten(log, 56, &v) && v == want;
    };
    // From the requester's thread: the end ahead of everything queued, then
    // a mark behind it.
    auto endFrom = [&](const QString& key, quint32 mark) {
        std::thread requester([&] {
            link->slot_recieveParamItemFirst(key, 0u, QStringList());
            link->slot_recieveParamItem(QStringLiteral("rxvol"), mark);
        });
        requester.join();
    };

    link->slot_recieveParamItem(first, 1);
    QVERIFY2(until(keyed), "the first request never keyed the board");
    link->slot_recieveParamItem(second, 1);
    link->slot_recieveParamItem(QStringLiteral("rxvol"), 11u);
    QVERIFY(until([&] { return volumeWritten(11); }));
    QVERIFY(keyed());

    endFrom(endsFirst, 12);
    QVERIFY2(until([&] { return volumeWritten(12); }), "the end never reached the board");
    QVERIFY2(keyed(), "the board un-keyed under the request that still stands");
    QVERIFY(link->workImage().wparam.flags & kPttBit);

    endFrom(endsLast, 13);
    QVERIFY2(until([&] { return volumeWritten(13) && !keyed(); }), "the last request's end never un-keyed the board");
    QCOMPARE(link->workImage().wparam.flags & kPttBit, 0u);
    // Both ended: a new request keys again, its end un-keys.
    link->slot_recieveParamItem(endsFirst, 1);
    QVERIFY(until(keyed));
    endFrom(endsFirst, 14);
    QVERIFY(until([&] { return volumeWritten(14) && !keyed(); }));
}

// The board counted out while key-ons wait in the queue: they are dropped,
// the image's transmit bits fall, and the operator's requests are
// forgotten; a key-on posted before the board is connected again is
// dropped too, other items go through.
void TestBaseCommIIC::keyOnsQueuedAtTheCountOutAreDropped()
{
    m_link->resetConnectedState();
    m_link->slot_recieveParamItem(QStringLiteral("civptt"), 1);
    m_link->slot_recieveParamItem(QStringLiteral("mtx"), 1);
    m_link->workPass();
    m_link->workPass();
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, kPttBit | (1u << 14));
    m_link->slot_recieveParamItem(QStringLiteral("swrt"), 1);
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 20);
    m_link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8004u);
    m_link->slot_recieveParamItem(QStringLiteral("iptt"), 0);
    m_link->slot_recieveParamItem(QStringLiteral("caltx"), 1);
    m_link->forgetKeyOns();
    QCOMPARE(m_link->queuedCount(), 2);   // the volume and the PTT's 0
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, 0u);
    quint32 word = 1;
    QVERIFY(m_link->lastSent(QStringLiteral("civptt"), &word));
    QCOMPARE(word, 0u);
    // Lost: key-ons are dropped, anything else is queued.
    m_link->slot_recieveParamItem(QStringLiteral("iptt"), 1);
    m_link->slot_recieveParamItemFirst(QStringLiteral("civptt"), 1, QStringList());
    m_link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8004u);
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 21);
    QCOMPARE(m_link->queuedCount(), 3);
    // Connected again: the queue goes out, nothing keys; then CAT's request
    // alone keys: the PTT's forgotten request does not hold the bit.
    m_link->resetConnectedState();
    m_bus->takeLog();
    while (m_link->queuedCount() > 0)
        m_link->workPass();
    for (const FakeTransfer& t : m_bus->takeLog())
        QVERIFY(t.reg != 0xFFFE);
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, 0u);
    QCOMPARE(m_link->workImage().wparam.rxvol, 21u);
    m_link->slot_recieveParamItem(QStringLiteral("civptt"), 1);
    m_link->workPass();
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, kPttBit);
    m_link->slot_recieveParamItem(QStringLiteral("civptt"), 0);
    m_link->workPass();
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, 0u);
}

// The worker counts a keyed board out (its writes fail); key-ons asked
// while it is lost never reach it when it is back: nothing keys until a
// request asked then.
void TestBaseCommIIC::aBoardCountedOutKeysNothingOnItsReturn()
{
    m_bus->set(0x2000, QByteArray(1, '\1'));
    m_bus->set(0x0100, calBlock());
    auto* link = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    link->setBus(m_bus);
    // Paced in a tenth of a millisecond: the ten failed rewrites that count
    // the board out come at once.
    link->setSleepFunction([](int) { QThread::usleep(100); });
    QThread thread;
    link->moveToThread(&thread);
    connect(&thread, &QThread::started, link, &BaseCommIIC::start);
    connect(&thread, &QThread::finished, link, &QObject::deleteLater);
    krtest::ThreadSpy state(link, &BaseCommIIC::sig_basebandStateChanged);
    thread.start();
    auto stop = qScopeGuard([&] {
        link->stop();
        thread.quit();
        thread.wait(10000);
    });
    auto states = [&] {
        QList<int> out;
        for (int i = 0; i < state.count(); ++i)
            out << state.at(i).at(0).toInt();
        return out;
    };
    QVERIFY(krtest::waitFor([&] { return states().contains(1); }, 60000));
    link->slot_recieveParamItem(QStringLiteral("civptt"), 1);
    QVERIFY(krtest::waitFor([&] { return (link->workImage().wparam.flags & kPttBit) != 0; }, 60000));

    // The board stops answering and, once counted out, is not ready.
    m_bus->set(0x2000, QByteArray(1, '\0'));
    m_bus->failWrites = true;
    QVERIFY2(krtest::waitFor([&] { return states().contains(0); }, 60000), "the board was never counted out");
    const int lostAt = states().size();
    link->slot_recieveParamItem(QStringLiteral("iptt"), 1);
    link->slot_recieveParamItem(QStringLiteral("mtx"), 1);
    link->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8004u);
    link->slot_recieveParamItem(QStringLiteral("rxvol"), 33);

    m_bus->takeLog();
    m_bus->failWrites = false;
    m_bus->set(0x2000, QByteArray(1, '\1'));
    QList<FakeTransfer> log;
    // Back, the queue delivered and the whole image rewritten since.
    QVERIFY2(krtest::waitFor([&] {
        log += m_bus->takeLog();
        quint32 volume = 0;
        return states().mid(lostAt).contains(1) && lastWordWritten(log, 56, &volume) && volume == 33
            && std::any_of(log.begin(), log.end(), [](const FakeTransfer& t) { return t.data.size() == 216; });
    }, 60000), "the board never came back");
    for (const FakeTransfer& t : log) {
        QVERIFY2(!(t.reg == 0xFFFE && t.data == QByteArray::fromHex("0480")), "the tuner started on the return");
        const int at = 48 - t.reg;
        if (t.readLen >= 0 || t.reg < 0 || at < 0 || t.data.size() < at + 4)
            continue;
        quint32 flags = 0;
        std::memcpy(&flags, t.data.constData() + at, 4);
        QVERIFY2((flags & kKeyingBits) == 0, "a key-on made while the board was lost keyed it on its return");
    }
    // A request asked now keys.
    link->slot_recieveParamItem(QStringLiteral("iptt"), 1);
    QVERIFY(krtest::waitFor([&] { return (link->workImage().wparam.flags & kPttBit) != 0; }, 60000));
}

// The board back: the link is unmarked before it says so, so a key-on
// posted as the board is told back (here from the link's own thread, at
// once) is taken and keys the board.
void TestBaseCommIIC::aKeyOnAsTheBoardIsToldBackKeys()
{
    m_bus->set(0x2000, QByteArray(1, '\1'));
    m_bus->set(0x0100, calBlock());
    auto* link = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    link->setBus(m_bus);
    link->setSleepFunction([](int) { QThread::usleep(100); });
    QThread thread;
    link->moveToThread(&thread);
    connect(&thread, &QThread::started, link, &BaseCommIIC::start);
    connect(&thread, &QThread::finished, link, &QObject::deleteLater);
    std::atomic<bool> connected{false};
    std::atomic<bool> lost{false};
    std::atomic<int> returns{0};
    std::atomic<bool> markedAtReturn{false};
    connect(link, &BaseCommIIC::sig_basebandStateChanged, link, [&, link](qint32 state) {
        if (state == 0 && link->boardCountedOut())
            lost = true;
        if (state != 1)
            return;
        connected = true;
        if (!lost)
            return;
        if (link->boardCountedOut())
            markedAtReturn = true;
        link->slot_recieveParamItem(QStringLiteral("civptt"), 1);
        ++returns;
    }, Qt::DirectConnection);
    thread.start();
    auto stop = qScopeGuard([&] {
        link->stop();
        thread.quit();
        thread.wait(10000);
    });
    QVERIFY(krtest::waitFor([&] { return connected.load(); }, 60000));
    m_bus->set(0x2000, QByteArray(1, '\0'));
    m_bus->failWrites = true;
    QVERIFY2(krtest::waitFor([&] { return lost.load(); }, 60000), "the board was never counted out");
    m_bus->failWrites = false;
    m_bus->set(0x2000, QByteArray(1, '\1'));
    QVERIFY2(krtest::waitFor([&] { return returns.load() > 0; }, 60000), "the board never came back");
    QVERIFY2(!markedAtReturn, "the board was told back while the link still had it lost");
    QVERIFY2(krtest::waitFor([&] { return (link->workImage().wparam.flags & kPttBit) != 0; }, 60000),
             "the key-on posted at the return never keyed");
}

// What the board was sent counts once a write took it there: an item whose
// own write failed is still owed (lastSent gives what the board has, so a
// key-on's catch-up sends it again) until a later write of it, or of the
// whole image, reaches the board; a last image that fails as the worker
// stops leaves its items owed as well.
void TestBaseCommIIC::aFailedWriteIsOwedUntilTheBoardTakesIt()
{
    m_link->resetConnectedState();
    const QString freq = QStringLiteral("vfoa:freq");
    auto sent = [this](const QString& key) {
        quint32 word = 0;
        return m_link->lastSent(key, &word) ? qint64(word) : qint64(-1);
    };
    QSignalSpy reported(m_link.get(), &BaseCommIIC::sig_postReportMessage);
    m_link->slot_recieveParamItem(freq, 7000000);
    m_link->workPass();
    QCOMPARE(sent(freq), qint64(7000000));
    // Its own write fails: the board still has the one before, and no
    // frequency is reported written.
    m_bus->failRegs = {4};
    m_link->slot_recieveParamItem(freq, 14074000);
    m_link->workPass();
    QCOMPARE(m_link->queuedCount(), 0);
    QCOMPARE(sent(freq), qint64(7000000));
    QCOMPARE(reported.count(), 1);
    // Sent again, as a catch-up does: taken.
    m_bus->failRegs.clear();
    m_link->slot_recieveParamItem(freq, 14074000);
    m_link->workPass();
    QCOMPARE(sent(freq), qint64(14074000));
    // Failed again: taken by the next whole image the board gets.
    m_bus->failRegs = {4};
    m_link->slot_recieveParamItem(freq, 21074000);
    m_link->workPass();
    QCOMPARE(sent(freq), qint64(14074000));
    m_bus->failRegs.clear();
    m_bus->takeLog();
    for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
        m_link->workPass();
    const QList<FakeTransfer> log = m_bus->takeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).data.size(), 216);
    QCOMPARE(sent(freq), qint64(21074000));
    // The worker's last image, failed, then one that goes.
    m_link->slot_recieveParamItem(QStringLiteral("vfoa:mode"), 3);
    m_bus->failWrites = true;
    m_link->deliverQueued();
    QCOMPARE(sent(QStringLiteral("vfoa:mode")), qint64(-1));
    m_bus->failWrites = false;
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 5);
    m_link->deliverQueued();
    QCOMPARE(sent(QStringLiteral("vfoa:mode")), qint64(3));
    QCOMPARE(sent(QStringLiteral("rxvol")), qint64(5));
}

// The board's reports tell of a transmission of its own only once it was
// told to key nothing: between an un-key asked and its write the board still
// transmits for the program, and a report made then says so.
void TestBaseCommIIC::boardsOwnOnlyOnceTheUnKeyIsOnTheBoard()
{
    auto epoch = std::make_shared<VTransmitEpoch>();
    m_link->setTransmitEpoch(epoch);
    m_link->resetConnectedState();
    auto post = [this](const char* key, quint32 value) {
        m_link->slot_recieveParamItem(QString::fromLatin1(key), value);
    };
    auto reportNow = [&](bool transmitting) { epoch->noteReport(transmitting, VTransmitEpoch::MadeNow); };

    post("mtx", 1);
    m_link->workPass();
    reportNow(true);
    QVERIFY2(!epoch->boardTransmitting(), "keyed by the program, taken for the board's own");
    post("mtx", 0);
    reportNow(true);
    QVERIFY2(!epoch->boardTransmitting(), "a report made before the un-key reached the board");
    m_link->workPass();
    QVERIFY(!epoch->boardTransmitting());
    reportNow(true);
    QVERIFY2(epoch->boardTransmitting(), "un-keyed on the board, yet it transmits: its own");
    reportNow(false);
    QVERIFY(!epoch->boardTransmitting());
}

// The link counts every change of what keys the board: a transmit request
// or the tuner's start as it is posted (a key-on dropped while the board
// is lost is none), the board's transmit bits when a write that reached it
// changed them, and the count-out. Nothing else counts.
void TestBaseCommIIC::transmitChangesAreCounted()
{
    auto epoch = std::make_shared<VTransmitEpoch>();
    m_link->setTransmitEpoch(epoch);
    m_link->resetConnectedState();
    auto counted = [&](const std::function<void()>& step) {
        const quint64 before = epoch->current();
        step();
        return int(epoch->current() - before);
    };
    auto post = [this](const char* key, quint32 value) {
        m_link->slot_recieveParamItem(QString::fromLatin1(key), value);
    };
    auto first = [this](const char* key, quint32 value) {
        m_link->slot_recieveParamItemFirst(QString::fromLatin1(key), value, QStringList());
    };
    auto pass = [this] { m_link->workPass(); };

    QCOMPARE(counted([&] {
        post("rxvol", 3);
        post("vfoa:freq", 7000000);
        pass();
        pass();
    }), 0);
    QCOMPARE(counted([&] { post("iptt", 1); }), 1);
    QCOMPARE(counted(pass), 1);
    // CAT beside the PTT: asked; the shared bit stands on the board as it was.
    QCOMPARE(counted([&] {
        post("civptt", 1);
        pass();
    }), 1);
    QCOMPARE(counted([&] {
        first("iptt", 0);
        pass();
    }), 1);
    QCOMPARE(counted([&] { first("civptt", 0); }), 1);
    QCOMPARE(counted(pass), 1);
    QCOMPARE(m_link->workImage().wparam.flags & kKeyingBits, 0u);
    // A write that fails changes nothing on the board; the whole image that
    // reaches it later does.
    m_bus->failRegs = {48};
    QCOMPARE(counted([&] {
        post("rxvol", 9);
        post("mtx", 0);
        pass();
        pass();
    }), 1);
    m_bus->failRegs.clear();
    QCOMPARE(counted([&] {
        for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
            pass();
    }), 0);
    // A key-on whose write fails is dropped: no later write keys the board.
    m_bus->failRegs = {48};
    QCOMPARE(counted([&] {
        post("mtx", 1);
        pass();
    }), 1);
    m_bus->failRegs.clear();
    QCOMPARE(counted([&] {
        for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
            pass();
    }), 0);
    QCOMPARE(counted([&] { post("host_cmd", 0x8004u); }), 1);
    QCOMPARE(counted(pass), 1);
    QCOMPARE(counted([&] {
        post("host_cmd", 0x8003u);
        pass();
    }), 0);
    QCOMPARE(counted([&] { m_link->forgetKeyOns(); }), 1);
    QCOMPARE(counted([&] {
        post("iptt", 1);
        first("civptt", 1);
        post("host_cmd", 0x8004u);
    }), 0);
}

void TestBaseCommIIC::aFailedKeyOnIsToldAndNeverKeysLater_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("bit");
    QTest::addColumn<bool>("silent");
    const struct
    {
        const char* name;
        const char* key;
        quint32 bit;
    } sources[] = {{"modem or voice message", "mtx", 1u << 14}, {"SWR sweep", "swrt", 1u << 4},
                   {"calibration", "caltx", 1u << 20},          {"built-in PTT", "iptt", kPttBit},
                   {"CAT", "civptt", kPttBit}};
    for (const auto& s : sources) {
        QTest::addRow("%s, its key-on's write fails", s.name) << QString::fromLatin1(s.key) << s.bit << false;
        QTest::addRow("%s, the board silent before the ask", s.name) << QString::fromLatin1(s.key) << s.bit << true;
    }
}

// A key-on whose write fails is a failed key-on, not a debt: the link tells
// its key at once and drops it, so neither its next whole image nor a later
// write keys the board for it; what went out before it stays owed, and an
// un-key that fails is owed, never told. A key-on that goes through is
// counted as on the board.
void TestBaseCommIIC::aFailedKeyOnIsToldAndNeverKeysLater()
{
    QFETCH(QString, key);
    QFETCH(quint32, bit);
    QFETCH(bool, silent);
    auto epoch = std::make_shared<VTransmitEpoch>();
    m_link->setTransmitEpoch(epoch);
    QStringList told;
    m_link->setKeyOnFailed([&told](const QString& k) { told << k; });
    m_link->resetConnectedState();
    auto pass = [this] { m_link->workPass(); };
    if (silent)
        m_bus->failWrites = true;
    else
        m_bus->failRegs = {48};
    m_link->slot_recieveParamItem(QStringLiteral("rxvol"), 21);
    m_link->slot_recieveParamItem(key, 1u);
    pass();
    QVERIFY(told.isEmpty());
    pass();
    QCOMPARE(told, QStringList{key});
    QCOMPARE(m_link->workImage().wparam.flags & bit, 0u);
    QCOMPARE(epoch->keyOnsWritten(), quint64(0));
    // The owner's take-back un-keys: its write fails too, and is owed.
    m_link->slot_recieveParamItemFirst(key, 0u, QStringList());
    pass();
    QCOMPARE(told, QStringList{key});
    // The board takes writes again: the whole image keys nothing.
    m_bus->failWrites = false;
    m_bus->failRegs.clear();
    m_bus->takeLog();
    for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
        pass();
    quint32 flags = 0;
    QVERIFY(lastWordWritten(m_bus->takeLog(), 48, &flags));
    QCOMPARE(flags & bit, 0u);
    quint32 volume = 0;
    QVERIFY(m_link->lastSent(QStringLiteral("rxvol"), &volume));
    QCOMPARE(volume, 21u);
    // Asked again, it keys, and is counted as on the board.
    m_link->slot_recieveParamItem(key, 1u);
    pass();
    QVERIFY(lastWordWritten(m_bus->takeLog(), 48, &flags));
    QCOMPARE(flags & bit, bit);
    QCOMPARE(epoch->keyOnsWritten(), quint64(1));
    QCOMPARE(told, QStringList{key});
}

// Whole images that fail count the board out only in a row: failures
// scattered between writes that reach the board (an item's own, or a whole
// image) never do, however many a long session gathers.
void TestBaseCommIIC::scatteredFailuresCountNoBoardOut()
{
    m_link->resetConnectedState();
    const int rounds = 3 * BaseCommIIC::FullWriteFailuresToReconnect;
    for (int round = 0; round < rounds; ++round) {
        m_bus->failWrites = true;
        for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
            QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
        m_bus->failWrites = false;
        if (round % 2 == 0) {
            m_link->slot_recieveParamItem(QStringLiteral("rxvol"), round);
            QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
        } else {
            for (int i = 0; i < BaseCommIIC::IdlePassesPerRewrite; ++i)
                QCOMPARE(m_link->workPass(), BaseCommIIC::PassContinue);
        }
    }
    QVERIFY(!m_link->boardCountedOut());
    // In a row they still do.
    m_bus->failWrites = true;
    QCOMPARE(passesUntilReconnect().second, BaseCommIIC::PassReconnect);
}

KR_TEST_MAIN_CORE(TestBaseCommIIC)
#include "tst_basecommiic.moc"
