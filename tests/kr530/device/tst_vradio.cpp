#include "../../link/fakei2cbus.h"
#include "vcommandqueue.h"
#include "../../sim/simharness.h"
#include "krtest.h"
#include "vpoweroffmark.h"
#include "openlines.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vradioinputprofile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <tuple>
#include <thread>

using namespace kr530;
using Regs = vradio_regs_t;

namespace {

// Log lines of every thread, for the lines the device layer writes.
QMutex g_logMutex;
QStringList g_log;

// Each line as "<category>: <text>".
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    g_log << QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + text;
}

QStringList logLines(const QString& part)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.filter(part);
}

bool logHas(const QString& part)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString& l : g_log)
        if (l.contains(part))
            return true;
    return false;
}

void clearLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

// The record for one test; destroyed (threads joined) at the end of scope.
struct Radio
{
    explicit Radio(std::unique_ptr<I2cBus> bus = nullptr)
        : r(vradio_create("/dev/i2c-0", 0x72, std::move(bus)))
    {
    }
    ~Radio() { vradio_destroy(r); }
    VParamAdmin& store() const { return *r->paramAdmin; }
    void set(const char* group, const char* name, const QVariant& v) const
    {
        store().setParamItem(QString::fromLatin1(group), QString::fromLatin1(name), v);
    }
    vradio_t* r;
};

// A release hook for the scope of one test (set before the record it
// watches, so it outlives the record's end).
struct ReleaseHook
{
    explicit ReleaseHook(std::function<void()> f) { vradio_set_release_hook(std::move(f)); }
    ~ReleaseHook() { vradio_set_release_hook(nullptr); }
};

using Setup = std::function<void(const Radio&)>;
using Fields = QList<QPair<QString, qint64>>;

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Fields)

class TestVRadio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void oneChangeOneWordThenTheBlock();
    void storeStatesReachTheBoard_data();
    void storeStatesReachTheBoard();
    void fullBandAllowsTransmitEverywhere();
    void wordChangedDuringLinkDropArrivesAfterRestore();
    void flagBitsOfOtherThreadsSurviveSyncs();
    void failedWordWriteIsRetriedWhileTuning();
    void oneFailingRegisterHoldsNoOtherBack_data();
    void oneFailingRegisterHoldsNoOtherBack();
    void backlightLine_data();
    void backlightLine();
    void powerOffWritesBackSetsBitAndRunsPoweroff();
    void destroyLeavesTheBoardUnkeyed_data();
    void destroyLeavesTheBoardUnkeyed();
    void aFallingLevelUnkeysWithoutATick_data();
    void aFallingLevelUnkeysWithoutATick();
    void aReleaseDuringASyncStaysReleased_data();
    void aReleaseDuringASyncStaysReleased();
    void nothingKeysWhilePoweringOff_data();
    void nothingKeysWhilePoweringOff();
    void aLevelRaisedAsAPowerOffBeginsNeverOutlivesIt_data();
    void aLevelRaisedAsAPowerOffBeginsNeverOutlivesIt();
    void aKeyOnGoesOutBehindTheChangesBeforeIt_data();
    void aKeyOnGoesOutBehindTheChangesBeforeIt();
    void boardCountedOutByItsWritesKeysNothingOnItsReturn();
    void everySourceThroughABoardLoss_data();
    void everySourceThroughABoardLoss();
    void aPttPressAndAnotherStartRacingKeyOnlyOne();
    void aKeyOnTheBoardNeverTookEndsItsSource_data();
    void aKeyOnTheBoardNeverTookEndsItsSource();

    void statusPresetThenBoardValues();
    void badCrcKeepsPreviousValues();
    void framesAcceptedAsTheBoardSentThem();
    void linkLostAfterSilenceAndBackWithNextFrame();
    void reportedTransmitCountsOnlyWhileTheBoardReports();
    void suspendedReaderIgnoresFramesAndKeepsLink();
    void missingPortLogsAndClosesNothingTwice();
    void reportLineBackAfterBoardRestart();

private:
    QString get(const QString& field) { return m_sim.value(QStringLiteral("get ") + field); }
    bool waitField(const QString& field, qint64 value, int ms = 15000)
    {
        return krtest::waitFor([&] { return get(field) == QString::number(value); }, ms);
    }
    // `get writes` gathered until a whole-block write shows up.
    QString writesUntilBlock(int ms = 15000)
    {
        QStringList all;
        krtest::waitFor([&] {
            const QString w = get(QStringLiteral("writes"));
            if (!w.isEmpty())
                all << w;
            return all.join(QLatin1Char(' ')).contains(QLatin1String("0x0000:224"));
        }, ms);
        return all.join(QLatin1Char(' '));
    }
    // The board's slots: each one a frame sent, or dropped when nobody reads.
    quint64 simSlots()
    {
        const QString c = get(QStringLiteral("counts"));
        const auto m = QRegularExpression(QStringLiteral("slots=(\\d+)")).match(c);
        return m.hasMatch() ? m.captured(1).toULongLong() : 0;
    }
    void waitSlots(quint64 more)
    {
        const quint64 target = simSlots() + more;
        QVERIFY(krtest::waitFor([&] { return simSlots() >= target; }, 30000));
    }

    SimHarness m_sim;
};

void TestVRadio::initTestCase()
{
    qRegisterMetaType<Setup>();
    qRegisterMetaType<Fields>();
    qInstallMessageHandler(captureLog);
    // No frames until a test asks for them.
    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530"), QStringLiteral("--period"),
                         QStringLiteral("60000")}));
}

void TestVRadio::init()
{
    VPowerOffMark::lift();   // a power-off of an earlier case left the process going
    clearLog();
    get(QStringLiteral("writes"));
    m_sim.command(QStringLiteral("period 60000"));
    m_sim.command(QStringLiteral("corrupt 0 crc"));
    m_sim.command(QStringLiteral("fail clear"));
}

void TestVRadio::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
}

void TestVRadio::oneChangeOneWordThenTheBlock()
{
    Radio radio;
    radio.set("wparam", "rxvol", 30);
    vradio_sync_params();
    writesUntilBlock();   // everything sent once: only changes go as words now
    get(QStringLiteral("writes"));

    // Changed three times while the writer cannot send: one write, last value.
    {
        QMutexLocker busy(&radio.r->mutex);
        for (int v : {10, 11, 12}) {
            radio.set("wparam", "rxvol", v);
            vradio_sync_params();
        }
    }
    QCOMPARE(writesUntilBlock(), QStringLiteral("0x0038:4 0x0000:224"));
    QCOMPARE(get(QStringLiteral("rxvol")), QStringLiteral("12"));
    QCOMPARE(get(QStringLiteral("blockmark")), QString::number(Regs::kBlockMark));
}

void TestVRadio::storeStatesReachTheBoard_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Fields>("fields");
    auto wp = [](const char* name, QVariant v) { return [=](const Radio& r) { r.set("wparam", name, v); }; };
    auto vfo = [](int agc, int mode) {
        return [=](const Radio& r) {
            r.set("wparam", "vi", 0);
            r.set("vfoa", "agc", agc);
            r.set("vfoa", "mode", mode);
        };
    };
    auto both = [](Setup a, Setup b) { return Setup([=](const Radio& r) { a(r); b(r); }); };
    auto f = [](const char* name, qint64 v) { return qMakePair(QString::fromLatin1(name), v); };

    QTest::newRow("5.0 W, RF gain 63") << both(wp("txpwr", 5.0f), wp("rfg", 63))
                                       << Fields{f("rfg", 63), f("txpwr", 50)};
    QTest::newRow("0.1 W") << both(wp("txpwr", 0.1f), wp("rfg", 63)) << Fields{f("rfg", 63), f("txpwr", 1)};
    QTest::newRow("0.7 W goes as 7, not 6") << Setup(wp("txpwr", 0.7f)) << Fields{f("txpwr", 7)};
    QTest::newRow("ratio 3.3 goes as 33") << both(wp("kr", 3.3f), wp("qsktime", 250))
                                          << Fields{f("kr", 33), f("qsktime", 250)};
    QTest::newRow("AGC auto, CW: 100") << Setup(vfo(3, 4)) << Fields{f("agctime", 100)};
    QTest::newRow("AGC auto, CWR: 100") << Setup(vfo(3, 5)) << Fields{f("agctime", 100)};
    QTest::newRow("AGC auto, USB: 500") << Setup(vfo(3, 2)) << Fields{f("agctime", 500)};
    QTest::newRow("AGC auto, AM: 1000") << Setup(vfo(3, 6)) << Fields{f("agctime", 1000)};
    QTest::newRow("AGC auto, NFM: 1000") << Setup(vfo(3, 7)) << Fields{f("agctime", 1000)};
    QTest::newRow("AGC slow, USB: 1000") << Setup(vfo(1, 2)) << Fields{f("agctime", 1000)};
    QTest::newRow("AGC off, CW: 1000") << Setup(vfo(0, 4)) << Fields{f("agctime", 1000)};
    QTest::newRow("AGC fast, AM: 100") << Setup(vfo(2, 6)) << Fields{f("agctime", 100)};
    QTest::newRow("AGC of VFO B when it is in front")
        << Setup([](const Radio& r) {
               r.set("vfoa", "agc", 1);
               r.set("vfob", "agc", 2);
               r.set("wparam", "vi", 1);
           })
        << Fields{f("agctime", 100), f("vi", 1)};
    QTest::newRow("transmit allowed in 40 m") << Setup([](const Radio& r) { r.set("vfoa", "freq", 7100000); })
                                              << Fields{f("vfoa:txen", 1), f("vfoa:freq", 7100000)};
    QTest::newRow("no transmit at 12 MHz") << Setup([](const Radio& r) { r.set("vfoa", "freq", 12000000); })
                                           << Fields{f("vfoa:txen", 0), f("vfoa:freq", 12000000)};
    QTest::newRow("VFO B in 20 m") << Setup([](const Radio& r) { r.set("vfob", "freq", 14200000); })
                                   << Fields{f("vfob:txen", 1), f("vfob:freq", 14200000)};
    auto front = [](qint64 freq) {
        return Setup([=](const Radio& r) {
            r.set("wparam", "vi", 1);
            r.set("vfob", "freq", freq);
        });
    };
    QTest::newRow("band index below 160 m") << front(1799999) << Fields{f("band", 0), f("vi", 1)};
    QTest::newRow("band index 160 m") << front(1800000) << Fields{f("band", 1)};
    QTest::newRow("band index 20 m") << front(14200000) << Fields{f("band", 11)};
    QTest::newRow("band index above 6 m") << front(54000001) << Fields{f("band", 22)};
    QTest::newRow("CI-V request keys") << Setup([](const Radio&) { vradio_set_civ_trx(1); })
                                       << Fields{f("ptt", 1), f("voicerec", 0)};
    QTest::newRow("built-in PTT keys") << Setup([](const Radio&) { vradio_set_builtin_ptt(1); })
                                       << Fields{f("ptt", 1)};
    QTest::newRow("voice recording holds PTT off")
        << Setup([](const Radio&) {
               vradio_set_civ_trx(1);
               vradio_set_builtin_ptt(1);
               vradio_set_voice_rec(1);
           })
        << Fields{f("ptt", 0), f("voicerec", 1)};
    QTest::newRow("modem, sweep and calibration requests")
        << Setup([](const Radio&) {
               vradio_set_modem_trx(1);
               vradio_set_swrscan_trx(1);
               vradio_set_calibration_trx(1);
           })
        << Fields{f("modemtx", 1), f("swrscan", 1), f("caltx", 1), f("ptt", 0)};
    QTest::newRow("split and tuner enable") << both(wp("sple", 1), wp("atue", 1))
                                            << Fields{f("sple", 1), f("atue", 1)};
    QTest::newRow("tune start kept by the sync") << Setup([](const Radio& r) {
        r.set("wparam", "atue", 0);
        vradio_start_atu(1);
    })
                                                 << Fields{f("atustart", 1), f("atue", 0)};
    QTest::newRow("bias not sent outside factory mode")
        << both(wp("bias_drive", 100), wp("bias_final", 200)) << Fields{f("bias_drive", 0), f("bias_final", 0)};
    QTest::newRow("bias sent in factory mode")
        << Setup([](const Radio& r) {
               vradio_set_factory_mode(1);
               r.set("wparam", "bias_drive", 100);
               r.set("wparam", "bias_final", 200);
           })
        << Fields{f("bias_drive", 100), f("bias_final", 200)};
    QTest::newRow("bias kept after factory mode")
        << Setup([](const Radio& r) {
               vradio_set_factory_mode(1);
               r.set("wparam", "bias_drive", 100);
               vradio_sync_params();
               vradio_set_factory_mode(0);
               r.set("wparam", "bias_drive", 5);
           })
        << Fields{f("bias_drive", 100)};
    QTest::newRow("tuner network L, C, S") << Setup([](const Radio&) {
        const uint8_t lcs[3] = {35, 20, 1};
        vradio_set_atu_network(lcs);
    }) << Fields{f("atu:l", 35), f("atu:c", 20), f("atu:s", 1)};
    QTest::newRow("negative offsets") << both(wp("rit", -250), wp("agcknee", -60))
                                      << Fields{f("rit", -250), f("agcknee", -60)};
    QTest::newRow("packed keyer word") << both(both(wp("ks", 25), wp("cwtone", 700)), wp("cwvol", 30))
                                       << Fields{f("ks", 25), f("cwtone", 700), f("cwvol", 30)};

    // One row per packed word, every field of it non-zero and read back
    // through the board's own field list: a field at the wrong place or of
    // the wrong width moves or cuts a neighbour's value.
    using Item = std::tuple<const char*, const char*, QVariant>;
    auto items = [](QList<Item> list) {
        return Setup([=](const Radio& r) {
            for (const Item& i : list)
                r.set(std::get<0>(i), std::get<1>(i), std::get<2>(i));
        });
    };
    const char* w = "wparam";
    QTest::newRow("VFO A attenuator, preamplifier, mode, AGC")
        << items({{w, "vi", 0}, {"vfoa", "att", 1}, {"vfoa", "pre", 1}, {"vfoa", "mode", 3}, {"vfoa", "agc", 2}})
        << Fields{f("vfoa:att", 1), f("vfoa:pre", 1), f("vfoa:mode", 3), f("vfoa:agc", 2)};
    QTest::newRow("VFO B attenuator, preamplifier, mode, AGC")
        << items({{"vfob", "att", 1}, {"vfob", "pre", 1}, {"vfob", "mode", 5}, {"vfob", "agc", 1}})
        << Fields{f("vfob:att", 1), f("vfob:pre", 1), f("vfob:mode", 5), f("vfob:agc", 1)};
    QTest::newRow("VFO index, band, memory mode")
        << items({{w, "vi", 1}, {"vfob", "freq", 14200000}, {w, "vm", 1}})
        << Fields{f("vi", 1), f("band", 11), f("vm", 1)};
    QTest::newRow("audio levels")
        << items({{w, "ling", 11}, {w, "loutg", 22}, {w, "imicg", 33}, {w, "hmicg", 44}})
        << Fields{f("ling", 11), f("loutg", 22), f("imicg", 33), f("hmicg", 44)};
    QTest::newRow("microphone, PTT, charger, speaker, IQ, squelch")
        << items({{w, "micsel", 2}, {w, "pttmode", 1}, {w, "chge", 1}, {w, "spmode", 1}, {w, "auxiqen", 1},
                  {w, "sqlthr", 40}})
        << Fields{f("micsel", 2), f("pttmode", 1), f("chge", 1), f("spmode", 1), f("auxiqen", 1), f("sqlthr", 40)};
    QTest::newRow("VOX") << items({{w, "voxg", 100}, {w, "voxag", 90}, {w, "voxdly", 1500}, {w, "voxe", 1}})
                         << Fields{f("voxg", 100), f("voxag", 90), f("voxdly", 1500), f("voxe", 1)};
    QTest::newRow("noise reduction and blanker")
        << items({{w, "nrthr", 60}, {w, "nbw", 34}, {w, "nbthr", 56}, {w, "nre", 1}, {w, "nbe", 1}})
        << Fields{f("nrthr", 60), f("nbw", 34), f("nbthr", 56), f("nre", 1), f("nbe", 1)};
    QTest::newRow("notch") << items({{w, "dnfcnt", 1500}, {w, "dnfwidth", 77}, {w, "dnfe", 1}})
                           << Fields{f("dnfcnt", 1500), f("dnfwidth", 77), f("dnfe", 1)};
    QTest::newRow("compressor") << items({{w, "cmplevel", 3}, {w, "cmpe", 1}})
                                << Fields{f("cmplevel", 3), f("cmpe", 1)};
    QTest::newRow("AGC knee, slope, hang") << items({{w, "agcknee", -61}, {w, "agcslope", 10}, {w, "agchang", 1}})
                                           << Fields{f("agcknee", -61), f("agcslope", 10), f("agchang", 1)};
    QTest::newRow("monitor level") << items({{w, "monilevel", 77}}) << Fields{f("monilevel", 77)};
    QTest::newRow("keyer, every field")
        << items({{w, "ks", 50}, {w, "km", 2}, {w, "kimb", 1}, {w, "cwtone", 1200}, {w, "cwvol", 32},
                  {w, "cwtrain", 1}})
        << Fields{f("ks", 50), f("km", 2), f("kimb", 1), f("cwtone", 1200), f("cwvol", 32), f("cwtrain", 1)};
    QTest::newRow("RIT and XIT") << items({{w, "rit", 1500}, {w, "xit", -1500}})
                                 << Fields{f("rit", 1500), f("xit", -1500)};
    QTest::newRow("receive compensation") << items({{w, "rphscmp", -100000}, {w, "rmagcmp", 99999}})
                                          << Fields{f("rphscmp", -100000), f("rmagcmp", 99999)};
    QTest::newRow("transmit offsets") << items({{w, "txiofs", -1234}, {w, "txqofs", 4321}})
                                      << Fields{f("txiofs", -1234), f("txqofs", 4321)};
    QTest::newRow("power sync") << items({{w, "pwrsync", 2200000}}) << Fields{f("pwrsync", 2200000)};
}

void TestVRadio::storeStatesReachTheBoard()
{
    QFETCH(Setup, setup);
    QFETCH(Fields, fields);
    Radio radio;
    setup(radio);
    vradio_sync_params();
    for (const auto& field : fields) {
        const qint64 want = field.second;
        QVERIFY2(waitField(field.first, want),
                 qPrintable(field.first + QStringLiteral(": ") + get(field.first) + QStringLiteral(" != ")
                            + QString::number(want)));
    }
}

void TestVRadio::fullBandAllowsTransmitEverywhere()
{
    const QString conf = krtest::sysroot() + QStringLiteral("/etc/vavided/vavided.conf");
    QDir().mkpath(QFileInfo(conf).path());
    QFile::remove(conf + QStringLiteral(".kept"));
    QFile::rename(conf, conf + QStringLiteral(".kept"));
    {
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[mods]\nfullband-tx=enable\n");
    }
    {
        Radio radio;
        radio.set("vfoa", "freq", 12000000);
        vradio_sync_params();
        QVERIFY(waitField(QStringLiteral("vfoa:txen"), 1));
    }
    QFile::remove(conf);
    QFile::rename(conf + QStringLiteral(".kept"), conf);
}

void TestVRadio::wordChangedDuringLinkDropArrivesAfterRestore()
{
    Radio radio;
    radio.set("wparam", "rxvol", 20);
    vradio_sync_params();
    writesUntilBlock();
    get(QStringLiteral("writes"));

    QCOMPARE(m_sim.command(QStringLiteral("link drop")), QStringLiteral("OK down"));
    radio.set("wparam", "rxvol", 44);
    vradio_sync_params();
    // The writer has tried it at least once while the bus was down.
    QVERIFY(krtest::waitFor([&] { return radio.r->failedWords.load() & (uint64_t(1) << Regs::RxVolume); }, 15000));
    QCOMPARE(m_sim.command(QStringLiteral("link restore")), QStringLiteral("OK up"));
    // Tuning meanwhile, so no quiet second brings the whole block: the word
    // goes on its own next turn.
    QStringList writes;
    qint64 freq = 7000000;
    QVERIFY(krtest::waitFor([&] {
        freq += 10;
        radio.set("vfoa", "freq", freq);
        vradio_sync_params();
        writes << get(QStringLiteral("writes"));
        return get(QStringLiteral("rxvol")) == QLatin1String("44");
    }, 15000));
    writes << get(QStringLiteral("writes"));
    const QString all = writes.join(QLatin1Char(' '));
    // Only a machine too slow to tune once a second lets a whole block
    // (which carries the word as well) come first.
    if (!all.contains(QLatin1String("0x0000:224")))
        QVERIFY2(all.contains(QLatin1String("0x0038:4")), qPrintable(all));
    QVERIFY(krtest::waitFor([&] { return radio.r->failedWords.load() == 0; }, 15000));
}

void TestVRadio::flagBitsOfOtherThreadsSurviveSyncs()
{
    auto* bus = new FakeI2cBus;
    Radio radio{std::unique_ptr<I2cBus>(bus)};
    std::atomic<bool> done{false};
    std::atomic<bool> syncing{false};
    std::atomic<int> lost{0};
    std::thread other([&] {
        while (!syncing.load())
            std::this_thread::yield();
        for (int i = 0; i < 3000; ++i) {
            vradio_start_atu(1);
            for (int k = 0; k < 20; ++k)
                if (!(radio.r->regs.word[Regs::Flags].load() & Regs::FlagAtuStart))
                    lost.fetch_add(1);
            vradio_start_atu(0);
        }
        vradio_request_power_off();
        done.store(true);
    });
    int syncs = 0;
    bool flip = false;
    while (!done.load()) {
        flip = !flip;
        radio.set("wparam", "sple", flip ? 1 : 0);
        vradio_sync_params();
        ++syncs;
        syncing.store(true);
    }
    other.join();
    for (int i = 0; i < 10; ++i)
        vradio_sync_params();
    QCOMPARE(lost.load(), 0);
    QVERIFY(radio.r->regs.word[Regs::Flags].load() & Regs::FlagPowerOff);
    QVERIFY(syncs > 0);
}

void TestVRadio::failedWordWriteIsRetriedWhileTuning()
{
    auto* bus = new FakeI2cBus;
    Radio radio{std::unique_ptr<I2cBus>(bus)};
    radio.set("wparam", "rxvol", 5);
    vradio_sync_params();
    // Everything sent: the whole block (with its mark) follows a quiet second.
    QVERIFY(krtest::waitFor([&] { return radio.r->shadow.word[Regs::BlockMark].load() == Regs::kBlockMark; }, 20000));

    bus->failWrites = true;
    radio.set("wparam", "rxvol", 31);
    vradio_sync_params();
    QVERIFY(krtest::waitFor([&] { return radio.r->failedWords.load() & (uint64_t(1) << Regs::RxVolume); }, 20000));
    QCOMPARE(radio.r->shadow.word[Regs::RxVolume].load(), 5u);
    bus->failWrites = false;
    bus->takeLog();

    // Continuous tuning: never a quiet second, so never a whole block.
    qint64 freq = 7000000;
    const bool arrived = krtest::waitFor([&] {
        freq += 10;
        radio.set("vfoa", "freq", freq);
        vradio_sync_params();
        return radio.r->shadow.word[Regs::RxVolume].load() == 31;
    }, 15000);
    QVERIFY(arrived);
    bool asWord = false;
    for (const FakeTransfer& t : bus->takeLog()) {
        QVERIFY(t.data.size() != 224);
        if (t.reg == 56 && t.data == QByteArray::fromHex("1f000000"))
            asWord = true;
    }
    QVERIFY(asWord);
}

void TestVRadio::oneFailingRegisterHoldsNoOtherBack_data()
{
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("blockRepairs");
    QTest::newRow("the whole block repairs the word") << QStringList{QStringLiteral("0x0038")} << true;
    QTest::newRow("the word arrives once its register takes writes")
        << QStringList{QStringLiteral("0x0038"), QStringLiteral("0x0000")} << false;
}

void TestVRadio::oneFailingRegisterHoldsNoOtherBack()
{
    QFETCH(QStringList, failing);
    QFETCH(bool, blockRepairs);
    Radio radio;
    radio.set("wparam", "rxvol", 30);
    radio.set("wparam", "rfg", 66);
    vradio_sync_params();
    writesUntilBlock();
    QVERIFY(waitField(QStringLiteral("rfg"), 66));
    get(QStringLiteral("writes"));
    for (const QString& reg : failing)
        QVERIFY(m_sim.command(QStringLiteral("fail write ") + reg).startsWith(QLatin1String("OK")));
    clearLog();

    // rxvol's word keeps failing; RF gain, the next word, goes on its turn,
    // well before any whole block (which needs a quiet second).
    radio.set("wparam", "rxvol", 31);
    radio.set("wparam", "rfg", 69);
    vradio_sync_params();
    QVERIFY(waitField(QStringLiteral("rfg"), 69));
    const QString writes = get(QStringLiteral("writes"));
    QVERIFY2(writes.startsWith(QLatin1String("0x003c:4")), qPrintable(writes));

    if (blockRepairs) {
        // The whole block carries the failed value while the word's own
        // address still fails.
        QVERIFY(waitField(QStringLiteral("rxvol"), 31));
        QVERIFY(m_sim.value(QStringLiteral("fail list")).contains(QLatin1String("0038")));
    } else {
        // Neither the word nor the whole block gets through until then.
        QVERIFY(krtest::waitFor([&] { return radio.r->failedWords.load() & (uint64_t(1) << Regs::RxVolume); }));
        QCOMPARE(get(QStringLiteral("rxvol")), QStringLiteral("30"));
        QVERIFY(m_sim.command(QStringLiteral("fail clear")).startsWith(QLatin1String("OK")));
        QVERIFY(waitField(QStringLiteral("rxvol"), 31));
    }

    // One episode: its first failure, then the count once all went through.
    QVERIFY(krtest::waitFor([] { return logHas(QStringLiteral("register writes go through again after")); }, 20000));
    const QStringList failures = logLines(QStringLiteral("failed ("));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].startsWith(QLatin1String("rig: register 0x0038: writing 0000001F failed")),
             qPrintable(failures[0]));
    QCOMPARE(logLines(QStringLiteral("register writes go through again")).size(), 1);
    QVERIFY(logLines(QStringLiteral("ui2c_write()")).isEmpty());
    QVERIFY(krtest::waitFor([&] { return radio.r->failedWords.load() == 0; }));
}

void TestVRadio::backlightLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("value");
    QTest::newRow("brightest") << 1 << QStringLiteral("10");
    QTest::newRow("darkest") << 10 << QStringLiteral("1");
}

void TestVRadio::backlightLine()
{
    QFETCH(int, level);
    QFETCH(QString, value);
    Radio radio;
    radio.set("wparam", "bllevel", level);
    const int before = krtest::commandLog().size();
    vradio_update_backlight();
    VCommandQueue::backlight()->waitForIdle(krtest::scaledMs(30000));
    const QStringList lines = krtest::commandLog().mid(before);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("echo\t") + value)
                 && lines[0].contains(QLatin1String("/sys/class/backlight/backlight/brightness")),
             qPrintable(lines[0]));
}

void TestVRadio::powerOffWritesBackSetsBitAndRunsPoweroff()
{
    QString dbPath;
    {
        Radio radio;
        dbPath = radio.store().databasePath();
        radio.set("wparam", "rxvol", 42);
        vradio_set_builtin_ptt(1);
        vradio_start_atu(1);
        vradio_sync_params();
        QVERIFY(waitField(QStringLiteral("tx"), 1));
        QVERIFY(waitField(QStringLiteral("atustart"), 1));
        // What keys outside the block (the CW line) is let go with it, before
        // the command.
        const int before = krtest::commandLog().size();
        int commandsAtRelease = -1;
        // Released before the write-back: a slow write-back keeps nothing
        // keyed.
        int storedAtRelease = -1;
        {
            ReleaseHook hook([&] {
                commandsAtRelease = krtest::commandLog().size();
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("atRelease"));
                db.setDatabaseName(dbPath);
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("SELECT pv FROM wparam WHERE pname='rxvol'")) && q.next())
                        storedAtRelease = q.value(0).toInt();
                }
            });
            vradio_power_off();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("atRelease"));
        QCOMPARE(commandsAtRelease, before);
        QVERIFY2(storedAtRelease != 42, "the settings were written back before the release");
        QVERIFY(waitField(QStringLiteral("poweroff"), 1));
        // The transmitter and the tuner's start are released before the
        // system goes down.
        QVERIFY(waitField(QStringLiteral("tx"), 0));
        QVERIFY(waitField(QStringLiteral("atustart"), 0));
        const QStringList lines = krtest::commandLog().mid(before);
        QVERIFY2(!lines.isEmpty() && lines.last().contains(QLatin1String("poweroff")), qPrintable(lines.join('|')));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT pv FROM wparam WHERE pname='rxvol'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// From the power key's release on, no request keys the board, made before
// the sequence began or after; a power-off that failed lifts the refusal and
// a request made then keys.
void TestVRadio::nothingKeysWhilePoweringOff_data()
{
    QTest::addColumn<Setup>("request");
    QTest::addColumn<uint32_t>("bit");
    QTest::addColumn<bool>("madeBefore");   // the request stood when the power-off began
    const QList<QPair<const char*, QPair<Setup, uint32_t>>> requests = {
        {"built-in PTT", {Setup([](const Radio&) { vradio_set_builtin_ptt(1); }), Regs::FlagPtt}},
        {"CAT", {Setup([](const Radio&) { vradio_set_civ_trx(1); }), Regs::FlagPtt}},
        {"modem", {Setup([](const Radio&) { vradio_set_modem_trx(1); }), Regs::FlagModemTx}},
        {"SWR sweep", {Setup([](const Radio&) { vradio_set_swrscan_trx(1); }), Regs::FlagSwrScan}},
        {"calibration", {Setup([](const Radio&) { vradio_set_calibration_trx(1); }), Regs::FlagCalibrationTx}},
        {"tuner start", {Setup([](const Radio&) { vradio_start_atu(1); }), Regs::FlagAtuStart}},
    };
    for (const auto& r : requests) {
        QTest::addRow("%s, made after the power-off began", r.first) << r.second.first << r.second.second << false;
        if (r.second.second != Regs::FlagAtuStart)
            QTest::addRow("%s, standing when it began", r.first) << r.second.first << r.second.second << true;
    }
}

void TestVRadio::nothingKeysWhilePoweringOff()
{
    QFETCH(Setup, request);
    QFETCH(uint32_t, bit);
    QFETCH(bool, madeBefore);
    Radio radio;
    std::atomic<uint32_t>& flags = radio.r->regs.word[Regs::Flags];
    if (madeBefore)
        request(radio);
    // Only the mark: whatever the sequence has not let go yet keys nothing.
    VPowerOffMark::set();
    if (!madeBefore)
        request(radio);
    // A volume changed with the same sync: once the board has it, it has
    // the flag word of that sync too.
    const int volume = radio.store().paramItem("wparam", "rxvol").value.toInt() == 21 ? 22 : 21;
    radio.set("wparam", "rxvol", volume);
    vradio_sync_params();
    QCOMPARE(flags.load() & bit, 0u);
    QCOMPARE(flags.load() & (Regs::FlagSwrScan | Regs::FlagModemTx | Regs::FlagCalibrationTx | Regs::FlagPtt), 0u);
    QVERIFY(waitField(QStringLiteral("rxvol"), volume));
    QCOMPARE(get(QStringLiteral("tx")), QStringLiteral("0"));
    QCOMPARE(get(QStringLiteral("atustart")), QStringLiteral("0"));

    // The power-off failed: a request refused meanwhile does not stand (it
    // would key by itself), a request made now keys.
    VPowerOffMark::fail(QStringLiteral("test"));
    if (!madeBefore) {
        vradio_sync_params();
        QCOMPARE(flags.load() & bit, 0u);
    }
    request(radio);
    vradio_sync_params();
    QVERIFY2(flags.load() & bit, "a request after a failed power-off did not key");
    vradio_set_builtin_ptt(0);
    vradio_set_civ_trx(0);
    vradio_set_modem_trx(0);
    vradio_set_swrscan_trx(0);
    vradio_set_calibration_trx(0);
    vradio_start_atu(0);
}

namespace {

struct LevelSetter
{
    void (*set)(uint8_t);
    std::atomic<uint8_t> vradio_t::*level;
};

// Runs the calling thread on one processor only while it lives.
class OneProcessor
{
public:
    explicit OneProcessor(int cpu)
    {
        m_saved = pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (m_saved)
            pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before);
    }
    bool pinned() const { return m_pinned; }
    // The first processor this thread may run on.
    static int first()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
            return 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                return cpu;
        return 0;
    }

private:
    cpu_set_t m_before;
    bool m_saved = false;
    bool m_pinned = false;
};

} // namespace

Q_DECLARE_METATYPE(LevelSetter)

namespace {

// How a source keys (1) and lets go (0) the board's transmitter.
using KeySource = std::function<void(uint8_t)>;

// The source's level and the sync the window's tick would run.
KeySource syncedLevel(void (*set)(uint8_t))
{
    return [set](uint8_t on) {
        set(on);
        vradio_sync_params();
    };
}

quint32 wordOf(const FakeTransfer& t)
{
    return t.data.size() == 4 ? qFromLittleEndian<quint32>(t.data.constData()) : 0;
}

} // namespace

Q_DECLARE_METATYPE(KeySource)

// A level raised while a power-off begins in another thread is either let
// go by the power-off's release or refused by its mark: none stands after
// the release, to key once a failed power-off lifts the mark. The setter
// runs without pause and the power-off's thread shares its processor, so
// over the rounds the power-off begins at every point of the setter's call;
// a call during which a release ended must leave the level down.
void TestVRadio::aLevelRaisedAsAPowerOffBeginsNeverOutlivesIt_data()
{
    QTest::addColumn<LevelSetter>("setter");
    QTest::newRow("CAT") << LevelSetter{vradio_set_civ_trx, &vradio_t::civTrx};
    QTest::newRow("built-in PTT") << LevelSetter{vradio_set_builtin_ptt, &vradio_t::builtinPtt};
    QTest::newRow("modem") << LevelSetter{vradio_set_modem_trx, &vradio_t::modemTrx};
}

void TestVRadio::aLevelRaisedAsAPowerOffBeginsNeverOutlivesIt()
{
    QFETCH(LevelSetter, setter);
    const int kRounds = 300;
    Radio radio;
    const std::atomic<uint8_t>& level = radio.r->*setter.level;
    const int cpu = OneProcessor::first();
    std::atomic<bool> stop{false};
    std::atomic<quint64> calls{0};
    std::atomic<quint64> releases{0};
    std::atomic<int> outlived{0};
    std::atomic<bool> pinned{false};
    std::thread raising([&] {
        OneProcessor pin(cpu);
        pinned.store(pin.pinned());
        while (!stop.load()) {
            const quint64 released = releases.load();
            setter.set(1);
            if (releases.load() != released && level.load() != 0)
                outlived.fetch_add(1);
            calls.fetch_add(1);
        }
    });
    const auto end = qScopeGuard([&] {
        stop.store(true);
        raising.join();
        VPowerOffMark::lift();
        setter.set(0);
    });
    {
        OneProcessor pin(cpu);
        QVERIFY(pin.pinned());
        for (int round = 0; round < kRounds; ++round) {
            VPowerOffMark::lift();
            // Begins wherever this thread finds the setter when it wakes.
            const quint64 lifted = calls.load();
            QVERIFY(krtest::waitFor([&] { return calls.load() > lifted + 1; }, 20000));
            vradio_begin_power_off();
            releases.fetch_add(1);
            // The call the power-off cut into has ended, and one more.
            const quint64 at = calls.load();
            QVERIFY(krtest::waitFor([&] { return calls.load() > at + 1; }, 20000));
        }
    }
    QVERIFY(pinned.load());
    QCOMPARE(outlived.load(), 0);
}

// Whatever asked to transmit, the record leaves the board un-keyed when it
// goes: the request is released and the writer's last change reaches the
// board before the I2C device closes.
void TestVRadio::destroyLeavesTheBoardUnkeyed_data()
{
    QTest::addColumn<Setup>("request");
    QTest::addColumn<QString>("field");   // what the board shows of it
    QTest::newRow("built-in PTT") << Setup([](const Radio&) { vradio_set_builtin_ptt(1); }) << "tx";
    QTest::newRow("CAT") << Setup([](const Radio&) { vradio_set_civ_trx(1); }) << "tx";
    QTest::newRow("modem") << Setup([](const Radio&) { vradio_set_modem_trx(1); }) << "tx";
    QTest::newRow("SWR sweep") << Setup([](const Radio&) { vradio_set_swrscan_trx(1); }) << "tx";
    QTest::newRow("calibration") << Setup([](const Radio&) { vradio_set_calibration_trx(1); }) << "tx";
    QTest::newRow("tuner start") << Setup([](const Radio&) { vradio_start_atu(1); }) << "atustart";
}

void TestVRadio::destroyLeavesTheBoardUnkeyed()
{
    QFETCH(Setup, request);
    QFETCH(QString, field);
    int released = 0;
    {
        ReleaseHook hook([&] { ++released; });
        Radio radio;
        request(radio);
        vradio_sync_params();
        QVERIFY(waitField(field, 1));
    }
    // Nothing syncs the block once the record is gone: no waiting.
    QCOMPARE(get(field), QStringLiteral("0"));
    QCOMPARE(released, 1);
}

// The window's tick (the only caller of the sync) is held up: a transmit
// level that falls in another thread (the input worker, CAT, a panel's
// worker) clears its bit in the block at once, and the writer un-keys the
// board with no sync at all. A bit another level still holds stays.
void TestVRadio::aFallingLevelUnkeysWithoutATick_data()
{
    QTest::addColumn<Setup>("key");
    QTest::addColumn<Setup>("release");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("stillKeyed");
    auto set = [](void (*fn)(uint8_t), uint8_t on) { return Setup([=](const Radio&) { fn(on); }); };
    auto both = [](Setup a, Setup b) { return Setup([=](const Radio& r) { a(r); b(r); }); };
    QTest::newRow("built-in PTT let go") << set(vradio_set_builtin_ptt, 1) << set(vradio_set_builtin_ptt, 0)
                                         << "ptt" << false;
    QTest::newRow("CAT transmit off") << set(vradio_set_civ_trx, 1) << set(vradio_set_civ_trx, 0) << "ptt" << false;
    QTest::newRow("modem end") << set(vradio_set_modem_trx, 1) << set(vradio_set_modem_trx, 0) << "modemtx"
                               << false;
    QTest::newRow("SWR sweep stop") << set(vradio_set_swrscan_trx, 1) << set(vradio_set_swrscan_trx, 0)
                                    << "swrscan" << false;
    QTest::newRow("calibration stop") << set(vradio_set_calibration_trx, 1)
                                      << set(vradio_set_calibration_trx, 0) << "caltx" << false;
    QTest::newRow("recording starts under PTT") << set(vradio_set_builtin_ptt, 1) << set(vradio_set_voice_rec, 1)
                                                << "ptt" << false;
    QTest::newRow("PTT let go, CAT still keys")
        << both(set(vradio_set_builtin_ptt, 1), set(vradio_set_civ_trx, 1)) << set(vradio_set_builtin_ptt, 0)
        << "ptt" << true;
    QTest::newRow("modem end, sweep still keys")
        << both(set(vradio_set_modem_trx, 1), set(vradio_set_swrscan_trx, 1)) << set(vradio_set_modem_trx, 0)
        << "swrscan" << true;
}

void TestVRadio::aFallingLevelUnkeysWithoutATick()
{
    QFETCH(Setup, key);
    QFETCH(Setup, release);
    QFETCH(QString, field);
    QFETCH(bool, stillKeyed);
    // Not left over from an earlier row.
    vradio_set_voice_rec(0);
    Radio radio;
    radio.set("wparam", "sple", 1);
    radio.set("wparam", "atue", 1);
    key(radio);
    vradio_sync_params();
    QVERIFY2(waitField(QStringLiteral("tx"), 1), "the board was never keyed");
    QVERIFY(waitField(field, 1));
    const uint32_t before = radio.r->regs.word[Regs::Flags].load();

    // From here on no sync runs: the tick is held.
    std::thread other([&] { release(radio); });
    other.join();
    const uint32_t after = radio.r->regs.word[Regs::Flags].load();
    const uint32_t transmit = Regs::FlagSwrScan | Regs::FlagModemTx | Regs::FlagCalibrationTx | Regs::FlagPtt;
    // Only transmit bits go, and only the released one.
    QCOMPARE(after & ~transmit, before & ~transmit);
    if (stillKeyed) {
        QVERIFY(after & transmit);
        QCOMPARE(get(QStringLiteral("tx")), QStringLiteral("1"));
    } else {
        QCOMPARE(after & transmit, 0u);
        QVERIFY2(waitField(QStringLiteral("tx"), 0), "the board stayed keyed without a sync");
        QCOMPARE(get(field), QStringLiteral("0"));
        QCOMPARE(get(QStringLiteral("sple")), QStringLiteral("1"));
        QCOMPARE(get(QStringLiteral("atue")), QStringLiteral("1"));
    }
    // The next sync agrees (and adds what it owns, the recording bit).
    vradio_sync_params();
    QCOMPARE(radio.r->regs.word[Regs::Flags].load() & transmit, after & transmit);
    vradio_set_voice_rec(0);
    vradio_set_builtin_ptt(0);
    vradio_set_civ_trx(0);
    vradio_set_modem_trx(0);
    vradio_set_swrscan_trx(0);
    vradio_set_calibration_trx(0);
}

// A sync that read a level just before it fell must not put the bit back
// after the setter cleared it: with the tick then held, nothing would take
// it off again. The tick syncs without pause while another thread keys and
// lets go; each time, once the sync under way has finished and no other has
// started, the bit is off.
void TestVRadio::aReleaseDuringASyncStaysReleased_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<uint>("bit");
    QTest::newRow("SWR sweep") << 0 << uint(Regs::FlagSwrScan);
    QTest::newRow("modem") << 1 << uint(Regs::FlagModemTx);
    QTest::newRow("built-in PTT") << 2 << uint(Regs::FlagPtt);
}

void TestVRadio::aReleaseDuringASyncStaysReleased()
{
    QFETCH(int, level);
    QFETCH(uint, bit);
    void (*const setters[])(uint8_t) = {vradio_set_swrscan_trx, vradio_set_modem_trx, vradio_set_builtin_ptt};
    void (*const set)(uint8_t) = setters[level];
    Radio radio{std::unique_ptr<I2cBus>(new FakeI2cBus)};
    std::atomic<bool> stop{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> paused{false};
    std::atomic<int> syncs{0};
    std::thread tick([&] {
        while (!stop.load()) {
            if (pause.load()) {
                paused.store(true);
                while (pause.load() && !stop.load())
                    std::this_thread::yield();
                paused.store(false);
                continue;
            }
            vradio_sync_params();
            syncs.fetch_add(1);
        }
    });
    // Joined however the test leaves.
    struct Join
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop.store(true);
            thread.join();
        }
    } join{stop, tick};
    // Spins (the tick runs meanwhile) until `done`, for at most 15 s.
    auto spin = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 15000)
                return false;
            std::this_thread::yield();
        }
        return true;
    };
    int keyed = 0;
    int leftKeyed = 0;
    for (int i = 0; i < 500; ++i) {
        set(1);
        const int seen = syncs.load();
        // A sync that started after the level rose keys.
        if (spin([&] { return syncs.load() >= seen + 2; }) && (radio.r->regs.word[Regs::Flags].load() & bit))
            ++keyed;
        pause.store(true);
        set(0);
        QVERIFY2(spin([&] { return paused.load(); }), "the tick never paused");
        if (radio.r->regs.word[Regs::Flags].load() & bit)
            ++leftKeyed;
        pause.store(false);
        QVERIFY2(spin([&] { return !paused.load(); }), "the tick never went on");
    }
    QCOMPARE(keyed, 500);
    QCOMPARE(leftKeyed, 0);
}

void TestVRadio::aKeyOnGoesOutBehindTheChangesBeforeIt_data()
{
    QTest::addColumn<KeySource>("key");
    QTest::addColumn<quint32>("bit");
    QTest::newRow("built-in PTT") << syncedLevel(vradio_set_builtin_ptt) << quint32(Regs::FlagPtt);
    QTest::newRow("CAT") << syncedLevel(vradio_set_civ_trx) << quint32(Regs::FlagPtt);
    QTest::newRow("modem or voice message") << syncedLevel(vradio_set_modem_trx) << quint32(Regs::FlagModemTx);
    QTest::newRow("SWR sweep") << syncedLevel(vradio_set_swrscan_trx) << quint32(Regs::FlagSwrScan);
    QTest::newRow("calibration") << syncedLevel(vradio_set_calibration_trx) << quint32(Regs::FlagCalibrationTx);
    QTest::newRow("tuner's cycle") << KeySource([](uint8_t on) { vradio_start_atu(on); })
                                   << quint32(Regs::FlagAtuStart);
}

// The store takes a new front VFO (its frequency and the VFO selection),
// then a source keys: the board gets both before the key-on, whichever word
// the writer was at. The selection's word lies after the flag word, the
// frequency's before it. Rounds of it, the writer's position at random.
void TestVRadio::aKeyOnGoesOutBehindTheChangesBeforeIt()
{
    QFETCH(KeySource, key);
    QFETCH(quint32, bit);
    const int kRounds = 8;
    auto* bus = new FakeI2cBus;
    Radio radio{std::unique_ptr<I2cBus>(bus)};
    const int flagsReg = Regs::offset(Regs::Flags);
    const int viReg = Regs::offset(Regs::VfoBand);
    // The board's registers as the writes so far left them.
    QMap<int, quint32> board;
    auto apply = [&](const FakeTransfer& t) {
        if (t.data.size() == 4) {
            board[t.reg] = wordOf(t);
        } else if (t.reg == 0 && t.data.size() == int(sizeof(Regs))) {
            for (int i = 0; i < Regs::WordCount; ++i)
                board[4 * i] = qFromLittleEndian<quint32>(t.data.constData() + 4 * i);
        }
    };
    // Follows the writes until the flag word's bit is written as `keyed`;
    // what the board held then goes to `atFlags`.
    auto untilFlags = [&](bool keyed, QMap<int, quint32>* atFlags) {
        bool seen = false;
        return krtest::waitFor([&] {
            for (const FakeTransfer& t : bus->takeLog()) {
                if (!seen && t.reg == flagsReg && t.data.size() == 4 && bool(wordOf(t) & bit) == keyed) {
                    *atFlags = board;
                    seen = true;
                }
                apply(t);
            }
            return seen;
        }, 20000);
    };
    for (int round = 0; round < kRounds; ++round) {
        const int vi = round % 2;
        const int freqReg = Regs::offset(vi == 0 ? Regs::FreqA : Regs::FreqB);
        const qint64 freq = 14200000 + 1000 * round;
        radio.set(vi == 0 ? "vfoa" : "vfob", "freq", freq);
        radio.set("wparam", "vi", vi);
        key(1);
        QMap<int, quint32> keyedOn;
        QVERIFY2(untilFlags(true, &keyedOn), qPrintable(QStringLiteral("round %1: never keyed").arg(round)));
        QVERIFY2(keyedOn.value(freqReg) == quint32(freq),
                 qPrintable(QStringLiteral("round %1: keyed on %2 Hz, not %3")
                                .arg(round)
                                .arg(keyedOn.value(freqReg))
                                .arg(freq)));
        QVERIFY2(int(keyedOn.value(viReg) & 0xFFu) == vi,
                 qPrintable(QStringLiteral("round %1: keyed before VFO %2 was in front").arg(round).arg(vi)));
        key(0);
        QMap<int, quint32> released;
        QVERIFY2(untilFlags(false, &released), qPrintable(QStringLiteral("round %1: never let go").arg(round)));
    }
}

namespace {

constexpr uint32_t kTransmitBits =
    Regs::FlagSwrScan | Regs::FlagModemTx | Regs::FlagCalibrationTx | Regs::FlagPtt | Regs::FlagAtuStart;

// Every level and the tune start let go, for the next row.
void letGoAll()
{
    vradio_set_builtin_ptt(0);
    vradio_set_civ_trx(0);
    vradio_set_modem_trx(0);
    vradio_set_swrscan_trx(0);
    vradio_set_calibration_trx(0);
    vradio_start_atu(0);
}

} // namespace

// The writer counts the board out once its whole block has failed as many
// times as the newer link counts, and back with the first write that goes
// through: what keyed at the loss falls, what is asked meanwhile is refused,
// and the board back is sent no transmit bit until one is asked for again.
void TestVRadio::boardCountedOutByItsWritesKeysNothingOnItsReturn()
{
    auto* bus = new FakeI2cBus;
    Radio radio{std::unique_ptr<I2cBus>(bus)};
    std::atomic<uint32_t>& flags = radio.r->regs.word[Regs::Flags];
    std::atomic<uint32_t>& sent = radio.r->shadow.word[Regs::Flags];
    auto end = qScopeGuard([] { letGoAll(); });
    vradio_set_builtin_ptt(1);
    vradio_set_civ_trx(1);
    vradio_sync_params();
    QVERIFY(krtest::waitFor([&] { return (sent.load() & Regs::FlagPtt) != 0; }, 20000));

    bus->failWrites = true;
    QVERIFY(krtest::waitFor([] { return logHas(QStringLiteral("board counted out")); }, 90000));
    QVERIFY(vradio_board_lost());
    QVERIFY(radio.store().boardLost.load());
    QVERIFY(radio.store().airGuard.boardLost());
    QCOMPARE(radio.r->builtinPtt.load(), uint8_t(0));
    QCOMPARE(radio.r->civTrx.load(), uint8_t(0));
    QCOMPARE(flags.load() & kTransmitBits, 0u);
    // Asked during the loss: refused, by the owner and by the levels.
    QCOMPARE(radio.store().airGuard.answer(VAirGuard::Cat), VAirGuard::Refusal::BoardLost);
    vradio_set_builtin_ptt(1);
    vradio_set_civ_trx(1);
    vradio_set_modem_trx(1);
    vradio_set_swrscan_trx(1);
    vradio_set_calibration_trx(1);
    QVERIFY(!vradio_start_atu(1));
    vradio_sync_params();
    QCOMPARE(flags.load() & kTransmitBits, 0u);

    bus->takeLog();
    bus->failWrites = false;
    QVERIFY(krtest::waitFor([] { return logHas(QStringLiteral("board back")); }, 60000));
    QVERIFY(!vradio_board_lost());
    QVERIFY(!radio.store().boardLost.load());
    QCOMPARE(radio.store().airGuard.answer(VAirGuard::Cat), VAirGuard::Refusal::None);
    vradio_sync_params();
    // The board has the block again (a whole one after a quiet second) and
    // not one write of it carried a transmit bit.
    QVERIFY(krtest::waitFor([&] { return radio.r->shadow.word[Regs::BlockMark].load() == Regs::kBlockMark
                                         && sent.load() == flags.load(); }, 30000));
    QCOMPARE(sent.load() & kTransmitBits, 0u);
    for (const FakeTransfer& t : bus->takeLog()) {
        if (t.reg == Regs::offset(Regs::Flags) && t.data.size() == 4)
            QCOMPARE(wordOf(t) & kTransmitBits, 0u);
        if (t.reg == 0 && t.data.size() == int(sizeof(Regs)))
            QCOMPARE(qFromLittleEndian<quint32>(t.data.constData() + Regs::offset(Regs::Flags)) & kTransmitBits,
                     0u);
    }
    // Asked after the return, it keys.
    vradio_set_builtin_ptt(1);
    vradio_sync_params();
    QVERIFY(krtest::waitFor([&] { return (sent.load() & Regs::FlagPtt) != 0; }, 20000));
}

namespace {

// One source of the older program as the device layer sees it: how it asks
// the owner of the air and keys, and what of the block it keys.
struct LossSource
{
    VAirGuard::Source source;
    uint32_t bit;   // 0: the CW line (outside the block)
};

// What a source's holder was told.
struct Told
{
    std::atomic<int> why{int(VAirGuard::Refusal::None)};
    std::atomic<int> times{0};
};

// The ask of `source` as its holder makes it: the built-in PTT through the
// input profile (which holds its own grant), any other by taking a grant.
bool askFor(const LossSource& s, VAirGuard::Grant& grant, Told& told, const Radio& radio)
{
    if (s.source == VAirGuard::Ptt) {
        const unsigned before = radio.r->refusedPttPresses.load();
        vradio_input_profile().builtinPtt(true);
        if (radio.r->refusedPttPresses.load() != before) {
            told.why.store(radio.r->pttRefusal.load());
            told.times.fetch_add(1);
        }
        return radio.r->pttGrant.held();
    }
    grant = radio.store().airGuard.acquire(s.source, "test source", [&told](VAirGuard::Refusal why) {
        told.why.store(int(why));
        told.times.fetch_add(1);
    });
    if (!grant.held()) {
        told.why.store(int(grant.refusal()));
        told.times.fetch_add(1);
    }
    return grant.held();
}

// What the holder heard of its grant: the PTT's is told to the window
// through the record, every other holder's through its own call.
int toldTimes(const LossSource& s, const Told& told, const Radio& radio)
{
    return s.source == VAirGuard::Ptt ? int(radio.r->refusedPttPresses.load()) : told.times.load();
}

// Its reason; the PTT's telling of a transmission taken back is marked so
// (the window says it ended, not that a key was ignored).
int toldWhy(const LossSource& s, const Told& told, const Radio& radio)
{
    if (s.source != VAirGuard::Ptt)
        return told.why.load();
    const int why = radio.r->pttRefusal.load();
    if (!(why & vradio_t::PttEnded))
        return -1;
    return why & ~vradio_t::PttEnded;
}

// A granted source's key-on (the PTT keyed at its press).
void keyOn(const LossSource& s, std::atomic<bool>& cwKeyed)
{
    switch (s.source) {
    case VAirGuard::Cat:
        vradio_set_civ_trx(1);
        break;
    case VAirGuard::Message:
        vradio_set_modem_trx(1);
        break;
    case VAirGuard::Sweep:
        vradio_set_swrscan_trx(1);
        break;
    case VAirGuard::Calibration:
        vradio_set_calibration_trx(1);
        break;
    case VAirGuard::Tune:
        vradio_start_atu(1);
        break;
    case VAirGuard::Morse:
        cwKeyed.store(true);
        break;
    default:
        break;
    }
    vradio_sync_params();
}

bool keyed(const LossSource& s, const Radio& radio, const std::atomic<bool>& cwKeyed)
{
    return s.bit ? (radio.r->regs.word[Regs::Flags].load() & s.bit) != 0 : cwKeyed.load();
}

} // namespace

Q_DECLARE_METATYPE(LossSource)

// Every source of the older program through a board loss: refused and told
// when it asks during the loss, its transmission ended (and its holder told
// why) when the loss comes while it keeps or between its ask and its key-on,
// nothing of it keyed during the loss or after the return; and of two
// sources asking in turn only one is on the air.
void TestVRadio::everySourceThroughABoardLoss_data()
{
    QTest::addColumn<LossSource>("source");
    QTest::addColumn<QString>("when");
    const QList<QPair<const char*, LossSource>> sources = {
        {"built-in PTT", {VAirGuard::Ptt, Regs::FlagPtt}},
        {"CAT", {VAirGuard::Cat, Regs::FlagPtt}},
        {"modem message", {VAirGuard::Message, Regs::FlagModemTx}},
        {"voice message", {VAirGuard::Message, Regs::FlagModemTx}},
        {"CW message", {VAirGuard::Morse, 0}},
        {"SWR sweep", {VAirGuard::Sweep, Regs::FlagSwrScan}},
        {"calibration", {VAirGuard::Calibration, Regs::FlagCalibrationTx}},
        {"tune", {VAirGuard::Tune, Regs::FlagAtuStart}},
    };
    for (const auto& s : sources)
        for (const char* when : {"counted out before the ask", "lost while it keeps",
                                 "lost between the ask and the key-on", "another source keys between"})
            QTest::addRow("%s, %s", s.first, when) << s.second << QString::fromLatin1(when);
}

void TestVRadio::everySourceThroughABoardLoss()
{
    QFETCH(LossSource, source);
    QFETCH(QString, when);
    std::atomic<bool> cwKeyed{false};
    // The CW line ends with the board's requests.
    ReleaseHook hook([&cwKeyed] { cwKeyed.store(false); });
    Radio radio{std::unique_ptr<I2cBus>(new FakeI2cBus)};
    radio.store().airGuard.setKeepers([] { return VAirGuard::Sources(vradio_transmit_keepers()); });
    VAirGuard::Grant grant;
    Told told;
    auto end = qScopeGuard([&] {
        if (vradio_board_lost())
            vradio_board_back();
        if (source.source == VAirGuard::Ptt)
            vradio_input_profile().builtinPtt(false);
        grant.release();
        letGoAll();
        radio.store().airGuard.setKeepers(nullptr);
    });
    const VAirGuard::Refusal lost = VAirGuard::Refusal::BoardLost;

    if (when == QLatin1String("another source keys between")) {
        // The other: the sweep beside the operator's keys, the PTT beside
        // any other source.
        const LossSource other = VAirGuard::operatorKey(source.source) ? LossSource{VAirGuard::Sweep, Regs::FlagSwrScan}
                                                                        : LossSource{VAirGuard::Ptt, Regs::FlagPtt};
        QVERIFY(askFor(source, grant, told, radio));
        VAirGuard::Grant otherGrant;
        Told otherTold;
        QVERIFY(!askFor(other, otherGrant, otherTold, radio));
        QCOMPARE(otherTold.why.load(), int(VAirGuard::Refusal::Kept));
        keyOn(source, cwKeyed);
        QVERIFY(keyed(source, radio, cwKeyed));
        if (other.source == VAirGuard::Ptt)
            QCOMPARE(radio.r->builtinPtt.load(), uint8_t(0));
        else
            QCOMPARE(radio.r->swrScanTrx.load(), uint8_t(0));
        QCOMPARE(toldTimes(source, told, radio), 0);
        return;
    }

    if (when == QLatin1String("counted out before the ask")) {
        vradio_board_counted_out();
        QVERIFY(!askFor(source, grant, told, radio));
        QCOMPARE(told.why.load(), int(lost));
        // A source that keyed though refused keys nothing either.
        keyOn(source, cwKeyed);
        if (source.bit)
            QVERIFY(!keyed(source, radio, cwKeyed));
        cwKeyed.store(false);
    } else if (when == QLatin1String("lost while it keeps")) {
        QVERIFY(askFor(source, grant, told, radio));
        keyOn(source, cwKeyed);
        QVERIFY(keyed(source, radio, cwKeyed));
        vradio_board_counted_out();
        // Ended at the loss, with no sync: the holder told why.
        QVERIFY(!keyed(source, radio, cwKeyed));
        QCOMPARE(toldTimes(source, told, radio), 1);
        QCOMPARE(toldWhy(source, told, radio), int(lost));
        QVERIFY(!grant.held() && !radio.r->pttGrant.held());
    } else {
        QVERIFY(askFor(source, grant, told, radio));
        if (source.source != VAirGuard::Ptt) {
            vradio_board_counted_out();
            QCOMPARE(told.times.load(), 1);
            QCOMPARE(told.why.load(), int(lost));
            keyOn(source, cwKeyed);
            if (source.bit)
                QVERIFY(!keyed(source, radio, cwKeyed));
            cwKeyed.store(false);
        } else {
            // The PTT keys at its press; the board gets it with the next
            // sync, which comes after the loss.
            vradio_board_counted_out();
            QCOMPARE(toldWhy(source, told, radio), int(lost));
            vradio_sync_params();
            QVERIFY(!keyed(source, radio, cwKeyed));
        }
    }
    vradio_sync_params();
    QCOMPARE(radio.r->regs.word[Regs::Flags].load() & kTransmitBits, 0u);
    // Back: what was asked or keyed before or during the loss keys nothing.
    vradio_board_back();
    vradio_sync_params();
    QCOMPARE(radio.r->regs.word[Regs::Flags].load() & kTransmitBits, 0u);
    QVERIFY(!grant.held());
    QCOMPARE(radio.store().airGuard.granted(), VAirGuard::Sources(0));
    // Asked again after the return, it is granted.
    if (source.source != VAirGuard::Ptt) {
        grant.release();
        Told again;
        QVERIFY(askFor(source, grant, again, radio));
    }
}

void TestVRadio::aKeyOnTheBoardNeverTookEndsItsSource_data()
{
    QTest::addColumn<LossSource>("source");
    QTest::addColumn<bool>("silentBeforeTheAsk");
    const QList<QPair<const char*, LossSource>> sources = {
        {"built-in PTT", {VAirGuard::Ptt, Regs::FlagPtt}},
        {"CAT", {VAirGuard::Cat, Regs::FlagPtt}},
        {"modem message", {VAirGuard::Message, Regs::FlagModemTx}},
        {"voice message", {VAirGuard::Message, Regs::FlagModemTx}},
        {"SWR sweep", {VAirGuard::Sweep, Regs::FlagSwrScan}},
        {"calibration", {VAirGuard::Calibration, Regs::FlagCalibrationTx}},
    };
    for (const auto& s : sources) {
        QTest::addRow("%s, its key-on's write fails", s.first) << s.second << false;
        QTest::addRow("%s, the board silent before the ask", s.first) << s.second << true;
    }
}

// A key-on whose write the board never took (its flag word's register
// failing, or every write failing before the board is counted out) is a
// failed key-on: its level falls and its holder is told at once, no later
// write (the whole block's repair included) keys the board for it, nothing
// counts it as on the board, and once the board takes writes the source's
// next ask keys at once.
void TestVRadio::aKeyOnTheBoardNeverTookEndsItsSource()
{
    QFETCH(LossSource, source);
    QFETCH(bool, silentBeforeTheAsk);
    auto* bus = new FakeI2cBus;
    Radio radio{std::unique_ptr<I2cBus>(bus)};
    radio.store().airGuard.setKeepers([] { return VAirGuard::Sources(vradio_transmit_keepers()); });
    std::atomic<bool> cwKeyed{false};
    VAirGuard::Grant grant;
    Told told;
    auto end = qScopeGuard([&] {
        if (source.source == VAirGuard::Ptt)
            vradio_input_profile().builtinPtt(false);
        grant.release();
        letGoAll();
        radio.store().airGuard.setKeepers(nullptr);
    });
    std::atomic<uint32_t>& sent = radio.r->shadow.word[Regs::Flags];
    // The board connected: its block went through once.
    vradio_sync_params();
    QVERIFY(krtest::waitFor([&] { return radio.r->shadow.word[Regs::BlockMark].load() == Regs::kBlockMark; }, 30000));
    if (silentBeforeTheAsk)
        bus->failWrites = true;
    else
        bus->setFailRegs({Regs::offset(Regs::Flags)});
    const quint64 keyOnsBefore = radio.r->transmitEpoch.keyOnsWritten();

    QVERIFY(askFor(source, grant, told, radio));
    keyOn(source, cwKeyed);
    QVERIFY2(krtest::waitFor([&] { return toldTimes(source, told, radio) > 0; }, 30000),
             "the holder of a key-on the board never took was not told");
    QCOMPARE(toldTimes(source, told, radio), 1);
    QCOMPARE(toldWhy(source, told, radio), int(VAirGuard::Refusal::KeyOnFailed));
    QVERIFY(!vradio_board_lost());
    vradio_sync_params();
    QVERIFY(!keyed(source, radio, cwKeyed));
    QVERIFY(!grant.held() && !radio.r->pttGrant.held());
    QCOMPARE(radio.store().airGuard.granted(), VAirGuard::Sources(0));
    QCOMPARE(radio.r->transmitEpoch.keyOnsWritten(), keyOnsBefore);

    // The board takes writes again: a whole block goes, and nothing the
    // writer sent since keys it.
    bus->takeLog();
    bus->failWrites = false;
    bus->setFailRegs({});
    QList<FakeTransfer> since;
    QVERIFY(krtest::waitFor([&] {
        since += bus->takeLog();
        for (const FakeTransfer& t : qAsConst(since))
            if (t.reg == 0 && t.data.size() == int(sizeof(Regs)))
                return true;
        return false;
    }, 30000));
    for (const FakeTransfer& t : qAsConst(since)) {
        if (t.reg == Regs::offset(Regs::Flags) && t.data.size() == 4)
            QCOMPARE(wordOf(t) & source.bit, 0u);
        if (t.reg == 0 && t.data.size() == int(sizeof(Regs)))
            QCOMPARE(qFromLittleEndian<quint32>(t.data.constData() + Regs::offset(Regs::Flags)) & source.bit, 0u);
    }
    QCOMPARE(sent.load() & source.bit, 0u);

    // Asked again, it keys at once, and the board has it.
    if (source.source == VAirGuard::Ptt)
        vradio_input_profile().builtinPtt(false);
    grant.release();
    Told again;
    QVERIFY(askFor(source, grant, again, radio));
    keyOn(source, cwKeyed);
    QVERIFY2(krtest::waitFor([&] { return (sent.load() & source.bit) != 0; }, 30000), "the next ask never keyed");
    QCOMPARE(radio.r->transmitEpoch.keyOnsWritten(), keyOnsBefore + 1);
    QCOMPARE(toldTimes(source, again, radio), source.source == VAirGuard::Ptt ? 1 : 0);
}

// The PTT pressed in the input worker's thread while the window's thread
// starts the SWR sweep: the owner grants one of them, whichever asked first,
// and only that one keys; the other is refused (the PTT's press told).
void TestVRadio::aPttPressAndAnotherStartRacingKeyOnlyOne()
{
    const int kRounds = 400;
    Radio radio{std::unique_ptr<I2cBus>(new FakeI2cBus)};
    radio.store().airGuard.setKeepers([] { return VAirGuard::Sources(vradio_transmit_keepers()); });
    auto end = qScopeGuard([&] {
        letGoAll();
        radio.store().airGuard.setKeepers(nullptr);
    });
    const auto press = vradio_input_profile().builtinPtt;
    int both = 0;
    int neither = 0;
    int pttWon = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::thread input([&] {
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            press(true);
        });
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        VAirGuard::Grant sweep = radio.store().airGuard.acquire(VAirGuard::Sweep, "SWR sweep");
        if (sweep.held())
            vradio_set_swrscan_trx(1);
        input.join();
        const bool ptt = radio.r->builtinPtt.load() != 0;
        const bool swept = radio.r->swrScanTrx.load() != 0;
        both += ptt && swept;
        neither += !ptt && !swept;
        pttWon += ptt;
        press(false);
        vradio_set_swrscan_trx(0);
        sweep.release();
    }
    QCOMPARE(both, 0);
    QCOMPARE(neither, 0);
    // Both orders came up (a machine that never interleaves them proves
    // nothing either way).
    if (pttWon == 0 || pttWon == kRounds)
        QSKIP("the two asks never met in either order");
}

void TestVRadio::statusPresetThenBoardValues()
{
    QCOMPARE(m_sim.command(QStringLiteral("voltage 12.5 7.2")), QStringLiteral("OK 125 72"));
    QCOMPARE(m_sim.command(QStringLiteral("battery 55")), QStringLiteral("OK 55"));
    Radio radio;
    QCOMPARE(vradio_supply_voltage(), 13.8f);
    QCOMPARE(vradio_battery_voltage(), 8.4f);
    QCOMPARE(int(vradio_battery_level()), 100);
    QCOMPARE(vradio_tx_power(), 0.0f);
    QCOMPARE(int(vradio_link_alive()), 0);
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 12.5f; }, 20000));
    QCOMPARE(vradio_battery_voltage(), 7.2f);
    QCOMPARE(int(vradio_battery_level()), 55);
    QCOMPARE(int(vradio_link_alive()), 1);
    m_sim.command(QStringLiteral("voltage 13.8 8.4"));
    m_sim.command(QStringLiteral("battery 100"));
}

void TestVRadio::badCrcKeepsPreviousValues()
{
    m_sim.command(QStringLiteral("voltage 12.0 7.0"));
    Radio radio;
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 12.0f; }, 20000));
    QVERIFY(m_sim.command(QStringLiteral("corrupt 100000 crc")).startsWith(QLatin1String("OK")));
    m_sim.command(QStringLiteral("voltage 11.0 6.5"));
    waitSlots(10);
    QCOMPARE(vradio_supply_voltage(), 12.0f);
    QCOMPARE(vradio_battery_voltage(), 7.0f);
    m_sim.command(QStringLiteral("corrupt 0 crc"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 11.0f; }, 20000));
    m_sim.command(QStringLiteral("voltage 13.8 8.4"));
}

void TestVRadio::framesAcceptedAsTheBoardSentThem()
{
    // A board of its own that has sent nothing before this reader.
    m_sim.stop();
    SimHarness sim;
    QVERIFY(sim.start({QStringLiteral("--model"), QStringLiteral("kr530"), QStringLiteral("--period"),
                       QStringLiteral("60000")}));
    auto frames = [&] {
        const auto m = QRegularExpression(QStringLiteral("frames=(\\d+)")).match(sim.value(QStringLiteral("get counts")));
        return m.hasMatch() ? m.captured(1).toULongLong() : 0;
    };
    std::atomic<quint64> taken{0};
    std::atomic<int> badCount{0};
    std::atomic<int> tooMany{0};
    QString lastRun;
    {
        Radio radio;
        vradio_set_sample_sink(radio.r, [&](const float* iq, int count) {
            if (!iq || count != 512)
                badCount.fetch_add(1);
            taken.fetch_add(1);
        });
        // Runs slots at `period` until the board has sent `atLeast` more
        // frames, then stops it; true when at most `mayLose` of them were
        // not taken (never more taken than sent). On a loaded machine the
        // simulated line itself stalls now and then: a pause of 5 ms in the
        // middle of a frame is what the reader takes for the gap between
        // frames, so it drops the frame in flight, as it must. Hence single
        // frames are sent again until one arrives whole, and long runs of
        // back-to-back frames may lose a few, never most (the search used
        // to take none until a pause).
        auto run = [&](const QString& before, int period, quint64 atLeast, quint64 mayLose) {
            const quint64 start = frames();
            const quint64 takenBefore = taken.load();
            if (!before.isEmpty() && !sim.command(before).startsWith(QLatin1String("OK")))
                return false;
            sim.command(QStringLiteral("period %1").arg(period));
            const bool ran = krtest::waitFor([&] { return frames() >= start + atLeast; }, 30000);
            sim.command(QStringLiteral("period 60000"));
            const quint64 sent = frames() - start;
            krtest::waitFor([&] { return taken.load() - takenBefore == sent; }, 10000);
            const quint64 got = taken.load() - takenBefore;
            if (got > sent)
                tooMany.fetch_add(1);
            lastRun = QStringLiteral("%1: %2 sent, %3 taken").arg(before).arg(sent).arg(got);
            return ran && got <= sent && got + mayLose >= sent;
        };
        auto runUntilWhole = [&](const QString& before, int period, quint64 atLeast, quint64 mayLose) {
            for (int attempt = 0; attempt < 8; ++attempt)
                if (run(before, period, atLeast, mayLose))
                    return true;
            return false;
        };
        QVERIFY2(runUntilWhole(QStringLiteral("garbage 37"), 20, 1, 0), qPrintable(lastRun));
        QVERIFY2(runUntilWhole(QStringLiteral("split 300"), 20, 1, 0), qPrintable(lastRun));
        QVERIFY2(runUntilWhole(QString(), 1, 100, 5), qPrintable(lastRun));   // back to back
        for (int i = 0; i < 3; ++i)
            QVERIFY2(runUntilWhole(QStringLiteral("burst 16"), 20, 16, 2), qPrintable(lastRun));
    }
    QCOMPARE(tooMany.load(), 0);
    QCOMPARE(badCount.load(), 0);
    QVERIFY(!logHas(QStringLiteral("rx buffer full")));
    sim.stop();
    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530"), QStringLiteral("--period"),
                         QStringLiteral("60000")}));
}

// The board's last report of transmitting counts only while it reports:
// with the frames stopped until the link counts out, the held PTT and the
// reported transmit state both go, and the air is free again for the knob
// (the window's answer to "is a transmission kept" includes the report).
// The next report tells again.
void TestVRadio::reportedTransmitCountsOnlyWhileTheBoardReports()
{
    Radio radio;
    radio.store().airGuard.setKeptTest([] { return vradio_keeps_transmission() || vradio_is_tx(); });
    radio.set("vfoa", "freq", 14270000);
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 1; }, 20000));
    vradio_set_builtin_ptt(1);
    vradio_sync_params();
    QVERIFY(krtest::waitFor([] { return vradio_is_tx(); }, 20000));

    // Frames stop; the board goes on transmitting as far as it last said.
    m_sim.command(QStringLiteral("period 60000"));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 0; }, 20000));
    QVERIFY(!vradio_is_tx());
    QVERIFY(!radio.store().airGuard.kept());
    radio.set("vfoa", "freq", 14280000);
    QCOMPARE(radio.store().paramItem(QStringLiteral("vfoa"), QStringLiteral("freq")).value.toInt(), 14280000);

    // Reports again, with the board keyed by another request: counted again.
    vradio_set_civ_trx(1);
    vradio_sync_params();
    QVERIFY(waitField(QStringLiteral("ptt"), 1));
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_is_tx(); }, 20000));
    vradio_set_civ_trx(0);
    vradio_sync_params();
    QVERIFY(krtest::waitFor([] { return !vradio_is_tx(); }, 20000));
    m_sim.command(QStringLiteral("period 60000"));
}

void TestVRadio::linkLostAfterSilenceAndBackWithNextFrame()
{
    Radio radio;
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 1; }, 20000));
    QCOMPARE(m_sim.command(QStringLiteral("link drop")), QStringLiteral("OK down"));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 0; }, 20000));
    QCOMPARE(m_sim.command(QStringLiteral("link restore")), QStringLiteral("OK up"));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 1; }, 20000));
}

void TestVRadio::suspendedReaderIgnoresFramesAndKeepsLink()
{
    m_sim.command(QStringLiteral("voltage 12.2 7.1"));
    Radio radio;
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 12.2f; }, 20000));
    QVERIFY(vradio_uart_fd() > 0);
    vradio_set_uart_suspend(1);
    QVERIFY(krtest::waitFor([] { return logHas(QStringLiteral("uart suspend.")); }));
    m_sim.command(QStringLiteral("voltage 10.0 6.0"));
    waitSlots(60);   // well past the link's countdown, had it run
    QCOMPARE(vradio_supply_voltage(), 12.2f);
    QCOMPARE(int(vradio_link_alive()), 1);
    vradio_set_uart_suspend(0);
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 10.0f; }, 20000));
    QVERIFY(logHas(QStringLiteral("uart resume.")));
    m_sim.command(QStringLiteral("voltage 13.8 8.4"));
}

void TestVRadio::missingPortLogsAndClosesNothingTwice()
{
    auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size(); };
    {
        const int before = openDescriptors();
        { Radio radio; QVERIFY(krtest::waitFor([] { return vradio_uart_fd() > 0; })); }
        QCOMPARE(openDescriptors(), before);
    }
    QCOMPARE(m_sim.command(QStringLiteral("node remove ttyS1")), QStringLiteral("OK removed"));
    {
        Radio radio;
        QVERIFY(logHas(QStringLiteral("can't open /dev/ttyS1")));
        QVERIFY(vradio_uart_fd() < 0);
        QCOMPARE(int(vradio_link_alive()), 0);
    }
    QCOMPARE(m_sim.command(QStringLiteral("node create ttyS1")), QStringLiteral("OK created"));
}

// The board restarts: its report line hangs up and a new one comes at the
// same node. The reader closes the old line (one log line), opens the new
// one by itself and the link is alive again with the board's next frames.
void TestVRadio::reportLineBackAfterBoardRestart()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS1");
    m_sim.command(QStringLiteral("voltage 12.3 7.3"));
    Radio radio;
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 12.3f; }, 20000));
    const QString oldLine = krtest::lineBehind(node);
    QCOMPARE(krtest::descriptorsOn(oldLine), 1);

    m_sim.stop();
    QVERIFY(krtest::waitFor([] { return logHas(QStringLiteral("report line lost")); }, 20000));
    QVERIFY(krtest::waitFor([&] { return krtest::descriptorsOn(oldLine) == 0; }, 20000));
    QVERIFY(krtest::waitFor([] { return vradio_link_alive() == 0; }, 20000));

    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530"), QStringLiteral("--period"),
                         QStringLiteral("60000")}));
    m_sim.command(QStringLiteral("voltage 12.6 7.6"));
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(krtest::waitFor([] { return vradio_supply_voltage() == 12.6f; }, 20000));
    QCOMPARE(int(vradio_link_alive()), 1);
    QCOMPARE(krtest::descriptorsOn(krtest::lineBehind(node)), 1);
    QCOMPARE(logLines(QStringLiteral("report line lost")).size(), 1);
    QVERIFY(logLines(QStringLiteral("uart read time out")).isEmpty());
    m_sim.command(QStringLiteral("voltage 13.8 8.4"));
}

KR_TEST_MAIN_CORE(TestVRadio)
#include "tst_vradio.moc"
