/*
 * Runs the simulator as a child process, changes its state through the control socket or the I2C
 * bus, and checks what comes out on the report port, the serial bridges and the input nodes. The
 * simulator, report port and bus are opened once in initTestCase and shared, so registers and
 * settings carry over from one case to the next. Qt Test runs the cases in declaration order, and
 * a case that keys the transmitter or takes a line away has to undo it before it ends. writeWord
 * changes the board's work image; waitReport watches the reports until one shows the effect.
 */
#include "basecommframer.h"
#include "basecommtypes.h"
#include "krtest.h"
#include "rawreport.h"
#include "simharness.h"
#include "uart.h"
#include "user_i2c.h"
#include "vi2cbus.h"

#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

// The baseband simulator as the radio program and outside tools see it.
class TestBasebandSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyNodeExists();
    void reportsCarryControlledFields();
    void endFirstAndCorruptFrames();
    void workImageFieldsDecode_data();
    void workImageFieldsDecode();
    void registersRead();
    void infoTextsSet();
    void badRequestsAreRefused();
    void spectrumAndSmeterFollowTuning();
    void transmitFollowsRequests();
    void antennaSwrFollowsTransmitFrequency();
    void droppedLinkFailsAndRestores();
    void serialBridges();
    void nodeRemoveAndCreate();
    void reportLineHungUpWhileTheBoardRuns();
    void controlAnswersHalfClosedClients();
    void inputRecordsReachOnlyAHolder();

private:
    // One frame each way between a program end and its outside end.
    void checkBridge(const char* programPath, const char* outsidePath);
    // Reads the report port until `pred` holds for a good report.
    bool waitReport(const std::function<bool(const basecomm_pack&)>& pred, basecomm_pack* out = nullptr,
                    int ms = 10000);
    int writeWord(int offset, quint32 value);

    SimHarness m_sim;
    // Owned here and freed with uart_destroy. reportLineHungUpWhileTheBoardRuns replaces it, so no
    // case may keep a copy of the pointer or of its fd.
    uart_t* m_port = nullptr;
    // Sees the same bytes as m_reader, but its frames are thrown away; the cases use just its
    // counters of bad frames.
    BaseCommFramer m_framer;
    krtest::RawReportReader m_reader;
    std::unique_ptr<I2cBus> m_bus;
};

void TestBasebandSim::initTestCase()
{
    // A failure here makes Qt Test skip the cases, so they can use m_port and m_bus without
    // checking them for null.
    QVERIFY(m_sim.start());
    m_port = uart_create("/dev/ttyS1", B1152000);
    QVERIFY(m_port);
    QVERIFY(uart_open(m_port) > 0);
    int err = 0;
    // I2cBus::open gets the full path beneath the sysroot, whereas uart_create above is given the
    // path as the program knows it.
    m_bus = I2cBus::open(krtest::sysroot() + QStringLiteral("/dev/i2c-0"), &err);
    QCOMPARE(err, 0);
}

void TestBasebandSim::cleanupTestCase()
{
    // Both ends held by the test are closed while the simulator still runs. The ping then shows
    // that it outlived the cases and the closing of its clients.
    uart_destroy(m_port);
    m_bus.reset();
    QCOMPARE(m_sim.command(QStringLiteral("ping")), QStringLiteral("OK pong"));
    m_sim.stop();
    // stop() asks with terminate() and falls back on kill(). A simulator that had to be killed, or
    // that died of the signal, would show up as a crash exit here.
    QCOMPARE(m_sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim.process().exitCode(), 0);
}

// Each pass empties the port, feeds both decoders and then tries the predicate on the reports
// found. The predicate runs for good reports only, so even one that ignores its argument needs a
// good report to arrive. Bytes read here are consumed, and a later call sees newer ones.
bool TestBasebandSim::waitReport(const std::function<bool(const basecomm_pack&)>& pred, basecomm_pack* out, int ms)
{
    bool found = false;
    krtest::waitFor([&] {
        char buf[4096];
        QList<QByteArray> reports;
        for (;;) {
            // The descriptor must not block: an empty line has to end this loop so that waitFor
            // can check its time limit. A hung-up line ends it as well. A read may stop in the
            // middle of a frame, which is why both decoders are members and outlive the call.
            const ssize_t n = ::read(m_port->fd, buf, sizeof buf);
            if (n <= 0)
                break;
            // The reports come through the test's own reader: the simulator
            // writes with the program's framer, so only an independent one
            // shows its CRC and layout are the board's. The framer counts
            // the bad frames sent on purpose.
            reports += m_reader.feed(buf, int(n));
            m_framer.append(buf, int(n));
        }
        // Drained before the predicates run, because some of them compare the framer's counters
        // and need this batch to be counted already.
        while (m_framer.next(nullptr)) {
        }
        // The loop goes on after a match, so `out` ends up with the newest matching report of the
        // batch. The bytes are copied into a struct because a byte array gives no promise of
        // alignment.
        for (const QByteArray& raw : reports) {
            basecomm_pack r;
            std::memcpy(&r, raw.constData(), sizeof r);
            if (pred(r)) {
                if (out)
                    *out = r;
                found = true;
            }
        }
        return found;
    }, ms);
    return found;
}

// Returns what the transfer returns: 1, the number of messages sent, when the board accepts the
// write, so callers compare with 1 and not with 0.
int TestBasebandSim::writeWord(int offset, quint32 value)
{
    // The offset goes first, high byte before low, then the value in the machine's own byte order.
    // Offset 164 is sent as 00 a4.
    quint8 buf[6] = {quint8(offset >> 8), quint8(offset), 0, 0, 0, 0};
    std::memcpy(buf + 2, &value, 4);
    I2cMessage m;
    m.flags = 0;
    m.len = 6;
    m.buf = buf;
    return m_bus->transfer(0x72, &m, 1);
}

void TestBasebandSim::everyNodeExists()
{
    const QString root = krtest::sysroot();
    // isSymLink looks at the link itself and not at its target. nodeRemoveAndCreate uses the same
    // test to see a node go and come back.
    for (const char* link : {"dev/ttyS1", "dev/ttyS2", "dev/rfcomm0", "ext/civ", "ext/bt"})
        QVERIFY2(QFileInfo(root + QLatin1Char('/') + QLatin1String(link)).isSymLink(), link);
    struct stat st;
    QCOMPARE(::stat(QString(root + QStringLiteral("/dev/i2c-0")).toLocal8Bit().constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(::stat(QString(root + QStringLiteral("/sim.ctl")).toLocal8Bit().constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    // The five input nodes are FIFOs, so a plain open and read serves as it would on a device.
    // inputRecordsReachOnlyAHolder depends on this.
    for (int i = 0; i < 5; ++i) {
        const QByteArray p = QString(root + QStringLiteral("/dev/input/event%1").arg(i)).toLocal8Bit();
        QCOMPARE(::stat(p.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    QVERIFY(m_sim.command(QStringLiteral("no-such-command")).startsWith(QLatin1String("ERR")));
}

void TestBasebandSim::reportsCarryControlledFields()
{
    // `status set` takes a bit number and not a mask, so 15 means 1 << 15. The upper limit follows
    // from that: the field has bits 0 to 31, and 32 is refused below.
    QVERIFY(m_sim.command(QStringLiteral("status set 3")).startsWith(QLatin1String("OK")));
    QVERIFY(m_sim.command(QStringLiteral("status set 15")).startsWith(QLatin1String("OK")));
    // Voltages are given in volts and carried in tenths, so 13.8 becomes 138 both in the answer
    // and in the report.
    QCOMPARE(m_sim.command(QStringLiteral("voltage 13.8 12.1")), QStringLiteral("OK 138 121"));
    QCOMPARE(m_sim.command(QStringLiteral("battery 57")), QStringLiteral("OK 57"));
    QCOMPARE(m_sim.command(QStringLiteral("countdown 9")), QStringLiteral("OK 9"));
    QCOMPARE(m_sim.command(QStringLiteral("hmic 0x1234")), QStringLiteral("OK 0x1234"));
    QVERIFY(m_sim.command(QStringLiteral("tuner 35 20 1")).startsWith(QLatin1String("OK")));
    basecomm_pack r;
    // Commands are answered one at a time and the tuner is set last, so a report that already
    // shows its value was built after the settings above and can be checked for them too.
    QVERIFY(waitReport([](const basecomm_pack& p) { return p.hmic_key == 0x1234 && p.tuner_c == 35; }, &r));
    QVERIFY(r.status & BasebandStatus::ExternalPower);
    QVERIFY(r.status & BasebandStatus::PowerFail);
    QCOMPARE(int(r.voltage1), 138);
    QCOMPARE(int(r.voltage2), 121);
    QCOMPARE(int(r.battery), 57);
    QCOMPARE(int(r.powerdown_count), 9);
    QCOMPARE(int(r.tuner_c), 35);
    QCOMPARE(int(r.tuner_l), 20);
    QCOMPARE(int(r.tuner_side), 1);

    QVERIFY(m_sim.command(QStringLiteral("status clear 15")).startsWith(QLatin1String("OK")));
    QCOMPARE(m_sim.command(QStringLiteral("hmic 0")), QStringLiteral("OK 0x0"));
    // Waits for the cleared state as well, since reports built before the two commands may still
    // be in the port's buffer.
    QVERIFY(waitReport([](const basecomm_pack& p) { return p.hmic_key == 0 && !(p.status & BasebandStatus::PowerFail); }));
    // Out-of-range values are refused, not clipped.
    QVERIFY(m_sim.command(QStringLiteral("battery 101")).startsWith(QLatin1String("ERR")));
    QVERIFY(m_sim.command(QStringLiteral("status set 32")).startsWith(QLatin1String("ERR")));
    QVERIFY(m_sim.command(QStringLiteral("voltage x")).startsWith(QLatin1String("ERR")));
}

void TestBasebandSim::endFirstAndCorruptFrames()
{
    QCOMPARE(m_sim.command(QStringLiteral("endfirst on")), QStringLiteral("OK on"));
    // The counts are compared with this snapshot, because the framer may already have counted bad
    // frames in earlier cases.
    const auto before = m_framer.counters();
    QVERIFY(m_sim.command(QStringLiteral("corrupt 2 crc")).startsWith(QLatin1String("OK")));
    QVERIFY(waitReport([&](const basecomm_pack&) { return m_framer.counters().badCrc >= before.badCrc + 2; }));
    QVERIFY(m_sim.command(QStringLiteral("corrupt 1 escape")).startsWith(QLatin1String("OK")));
    // A broken escape and a wrong length land in the same counter. This step therefore waits for
    // one more than the snapshot and the next one for two more.
    QVERIFY(waitReport([&](const basecomm_pack&) { return m_framer.counters().badLength >= before.badLength + 1; }));
    QVERIFY(m_sim.command(QStringLiteral("corrupt 1 length")).startsWith(QLatin1String("OK")));
    QVERIFY(waitReport([&](const basecomm_pack&) { return m_framer.counters().badLength >= before.badLength + 2; }));
    QCOMPARE(m_sim.command(QStringLiteral("endfirst off")), QStringLiteral("OK off"));
    // A plain report after switching back shows that neither the damaged frames nor the changed
    // order has left the decoder out of step.
    QVERIFY(waitReport([](const basecomm_pack&) { return true; }));
}

void TestBasebandSim::workImageFieldsDecode_data()
{
    // Each row writes `word` at byte `offset` of the work image, and `decoded` is what the
    // simulator must answer for `field`. Several fields share one word, so a row shows that the
    // right bits are picked out.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<qint64>("decoded");
    QTest::newRow("vfoa:freq") << "vfoa:freq" << 4 << 14074000u << qint64(14074000);
    QTest::newRow("vfoa:mode") << "vfoa:mode" << 16 << 2u << qint64(2);
    QTest::newRow("vfob:freq") << "vfob:freq" << 28 << 7100000u << qint64(7100000);
    QTest::newRow("vfob:mode") << "vfob:mode" << 40 << 8u << qint64(8);
    QTest::newRow("swrt") << "swrt" << 48 << (1u << 4) << qint64(1);
    QTest::newRow("mtx") << "mtx" << 48 << (1u << 14) << qint64(1);
    QTest::newRow("iptt") << "iptt" << 48 << (1u << 18) << qint64(1);
    // Reads the same bit as iptt: both names answer for bit 18 of the word at 48.
    QTest::newRow("civptt") << "civptt" << 48 << (1u << 18) << qint64(1);
    QTest::newRow("caltx") << "caltx" << 48 << (1u << 20) << qint64(1);
    // Every bit but bit 20 is set, so a decoder that looked at a neighbouring bit, or at the whole
    // word, would answer 1 instead of 0.
    QTest::newRow("caltx clear") << "caltx" << 48 << ~(1u << 20) << qint64(0);
    QTest::newRow("rece") << "rece" << 48 << (1u << 3) << qint64(1);
    QTest::newRow("tune_flag") << "tune_flag" << 48 << (1u << 5) << qint64(1);
    QTest::newRow("cal") << "cal" << 48 << (1u << 15) << qint64(1);
    QTest::newRow("cal clear") << "cal" << 48 << ~(1u << 15) << qint64(0);
    QTest::newRow("bias_drive") << "bias_drive" << 164 << ((650u << 16) | 500u) << qint64(500);
    // Same word as the row above: the drive value sits in the low 16 bits and the final value in
    // the high 16, so 500 and 650 must not be mixed up.
    QTest::newRow("bias_final") << "bias_final" << 164 << ((650u << 16) | 500u) << qint64(650);
    QTest::newRow("vi") << "vi" << 52 << 0x00010001u << qint64(1);
    QTest::newRow("vm") << "vm" << 52 << 0x00010001u << qint64(1);
    // 0x200 is 2 << 8 and the next row's 0x3000 is 3 << 12: two small fields side by side in the
    // word at 116.
    QTest::newRow("fftdec") << "fftdec" << 116 << 0x200u << qint64(2);
    QTest::newRow("fft_zoom_cw") << "fft_zoom_cw" << 116 << 0x3000u << qint64(3);
    QTest::newRow("rx_filter") << "rx_filter" << 120 << ((300u << 16) | 2700u) << qint64((300 << 16) | 2700);
    // The low edge is a signed 16-bit number in the high half. -200 is stored as 0xff38 and has to
    // be sign-extended; read as unsigned it would come out as 65336.
    QTest::newRow("rx_filter_low") << "rx_filter_low" << 120 << ((quint32(quint16(-200)) << 16) | 800u) << qint64(-200);
    QTest::newRow("rx_filter_high") << "rx_filter_high" << 120 << ((50u << 16) | 800u) << qint64(800);
}

void TestBasebandSim::workImageFieldsDecode()
{
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(quint32, word);
    QFETCH(qint64, decoded);
    QCOMPARE(writeWord(offset, word), 1);
    QCOMPARE(m_sim.value(QStringLiteral("get ") + field), QString::number(decoded));
    // The word is read back raw as well, as hex text of its four bytes in memory order. 14074000
    // is 0xd6c090, so a little-endian machine answers 90c0d600, and the copy below turns that back
    // into the number.
    const QString raw = m_sim.value(QStringLiteral("get reg %1 4").arg(offset));
    quint32 back = 0;
    const QByteArray bytes = QByteArray::fromHex(raw.toLatin1());
    QCOMPARE(bytes.size(), 4);
    std::memcpy(&back, bytes.constData(), 4);
    QCOMPARE(back, word);
    // Set back to zero for the rows and cases that follow. A request bit left in the word at 48,
    // such as bit 18, would keep the board transmitting.
    QVERIFY(writeWord(offset, 0) == 1);
}

// Each text fills its own field only; 32 bytes need no NUL, 33 are refused.
void TestBasebandSim::infoTextsSet()
{
    const QByteArray full(32, 'F');
    QCOMPARE(m_sim.command(QStringLiteral("info firmware ") + QString::fromLatin1(full)), QStringLiteral("OK 32"));
    // Runs of spaces count as one and those at the ends are dropped, leaving "two words", which is
    // 9 bytes.
    QCOMPARE(m_sim.command(QStringLiteral("info build  two  words ")), QStringLiteral("OK 9"));
    // Without a text the command empties the field, and the answer is a length of 0.
    QCOMPARE(m_sim.command(QStringLiteral("info hardware")), QStringLiteral("OK 0"));
    QVERIFY(m_sim.command(QStringLiteral("info fpga ") + QString(33, QLatin1Char('x'))).startsWith(QLatin1String("ERR")));
    QVERIFY(m_sim.command(QStringLiteral("info serial x")).startsWith(QLatin1String("ERR")));
    vradio_i2c_t* dev = ui2c_create("/dev/i2c-0", 0x72);
    QVERIFY(dev);
    basecomm_slave_info_pack info;
    // The four texts are read in one go from register 0, so a text that ran over into its
    // neighbour would show in the comparisons below.
    QCOMPARE(ui2c_read(dev, 0x0000, reinterpret_cast<quint8*>(&info), sizeof info), 0);
    ui2c_destroy(dev);
    // Compared by explicit length: with all 32 bytes used there is no NUL to stop at, and a plain
    // string conversion would run on into the next field.
    QCOMPARE(QByteArray(info.fw_version, 32), full);
    QCOMPARE(QByteArray(info.fw_build, 32), QByteArray("two words").leftJustified(32, '\0'));
    QCOMPARE(QByteArray(info.hw_version, 32), QByteArray(32, '\0'));
    // Still the simulator's own text, which shows that the refused 33-byte command did not store a
    // shortened one.
    QCOMPARE(QByteArray(info.fpga_version), QByteArray("SIM-FPGA 1.0"));
    // Back to what the other cases expect.
    QVERIFY(m_sim.command(QStringLiteral("info hardware KR570-BB SIM 1.0")).startsWith(QLatin1String("OK")));
}

void TestBasebandSim::registersRead()
{
    QVERIFY(m_sim.command(QStringLiteral("decoder CQ TEST")).startsWith(QLatin1String("OK")));
    QVERIFY(m_sim.command(QStringLiteral("cwspeed 18.5")).startsWith(QLatin1String("OK")));
    vradio_i2c_t* dev = ui2c_create("/dev/i2c-0", 0x72);
    QVERIFY(dev);
    QCOMPARE(dev->fd, 0);
    quint8 ready = 0;
    // Register 0x2000 answers 1 when the board is ready. Later cases read it again to find out
    // whether the bus works.
    QCOMPARE(ui2c_read(dev, 0x2000, &ready, 1), 0);
    QCOMPARE(int(ready), 1);
    basecomm_slave_info_pack info;
    QCOMPARE(ui2c_read(dev, 0x0000, reinterpret_cast<quint8*>(&info), sizeof info), 0);
    // At least one character and a NUL within the field. This needs the hardware text that
    // infoTextsSet puts back at its end.
    QVERIFY(qstrnlen(info.hw_version, 32) > 0 && qstrnlen(info.hw_version, 32) < 32);
    TRX_CALIBRATE cal;
    QCOMPARE(ui2c_read(dev, 0x0100, reinterpret_cast<quint8*>(&cal), sizeof cal), 0);
    // Copied to a qint64 first, because QCOMPARE takes its arguments by reference and wants the
    // same type on both sides.
    const qint64 low20m = cal.band[5].low;
    QCOMPARE(low20m, qint64(14000000));
    char text[64];
    QCOMPARE(ui2c_read(dev, 0x3000, reinterpret_cast<quint8*>(text), 64), 0);
    QCOMPARE(QByteArray(text), QByteArray("CQ TEST"));
    float wpm = 0;
    QCOMPARE(ui2c_read(dev, 0x3040, reinterpret_cast<quint8*>(&wpm), 4), 0);
    QCOMPARE(wpm, 18.5f);
    // The command word goes out low byte first, so 03 80 is 0x8003. The answer lists the commands
    // received, and endsWith allows for earlier ones.
    quint8 cmd[2] = {0x03, 0x80};
    QCOMPARE(ui2c_write(dev, 0xFFFE, cmd, 2), 0);
    QVERIFY(m_sim.value(QStringLiteral("get hostcmds")).endsWith(QLatin1String("0x8003")));
    ui2c_destroy(dev);
}

void TestBasebandSim::badRequestsAreRefused()
{
    // Another slave address: nobody acknowledges.
    quint8 r = 0;
    // A single read of one byte with no register written before it, so the slave address is the
    // one thing that can be refused.
    I2cMessage m{I2cBus::MsgRead, 1, &r};
    QVERIFY(m_bus->transfer(0x50, &m, 1) < 0);
    // A write beyond the work image is refused and changes nothing.
    quint8 big[2 + 8] = {0, 212, 1, 2, 3, 4, 5, 6, 7, 8};
    // The first two bytes are the offset, 212, and the other eight are data for bytes 212 to 219,
    // which do not fit in the work image.
    I2cMessage w{0, sizeof big, big};
    QVERIFY(m_bus->transfer(0x72, &w, 1) < 0);
    // The bus is still usable afterwards.
    QCOMPARE(writeWord(4, 7000000), 1);
    // Reading the frequency back shows that the write really arrived, and not merely that the
    // transfer was acknowledged.
    QCOMPARE(m_sim.value(QStringLiteral("get vfoa:freq")), QStringLiteral("7000000"));
}

void TestBasebandSim::spectrumAndSmeterFollowTuning()
{
    // USB at 14.199 MHz with a 300..3000 Hz passband: the 14.200 MHz
    // carrier (-55 dBm) is inside; at 14.2005 MHz it is not.
    QCOMPARE(writeWord(52, 0), 1);
    QCOMPARE(writeWord(16, 2), 1);
    // The low edge is in the high half and the high edge in the low half, as in the rx_filter
    // rows. The carrier is 14200000 - 14199000 = 1000 Hz above the dial, between 300 and 3000.
    QCOMPARE(writeWord(120, (300u << 16) | 3000u), 1);
    QCOMPARE(writeWord(116, 0), 1);   // 384 kHz span
    QCOMPARE(writeWord(4, 14199000), 1);
    basecomm_pack r;
    // rxlevel is the level in dBm without its minus sign, so 55 means -55 dBm and a larger number
    // means a weaker signal.
    QVERIFY(waitReport([](const basecomm_pack& p) { return p.rxlevel == 55; }, &r));
    // 384 kHz over 512 bins: 750 Hz a bin, the carrier 1 kHz above centre.
    const int bin = int((1000.0 + 192000.0) / 750.0);
    // A bin holds 150 plus the level in dBm, so -55 dBm is 95. The carrier's place is (1000 +
    // 192000) / 750 = 257.3, which is bin 257.
    QCOMPARE(int(r.spectrum[bin]), 150 - 55);
    // 20 bins are 15 kHz away from the carrier, where the level must be under -100 dBm. A spectrum
    // filled with one value would fail here.
    QVERIFY(r.spectrum[bin + 20] < 150 - 100);
    QCOMPARE(m_sim.value(QStringLiteral("get span")), QStringLiteral("384000"));

    // The carrier is now 500 Hz below the dial, on the side that upper sideband does not receive,
    // so the meter has to fall under -100 dBm.
    QCOMPARE(writeWord(4, 14200500), 1);
    QVERIFY(waitReport([](const basecomm_pack& p) { return p.rxlevel > 100; }));
    // The span is 384 kHz halved by each step of the field, and three steps give 48 kHz.
    QCOMPARE(writeWord(116, 3u << 8), 1);   // 48 kHz
    QCOMPARE(m_sim.value(QStringLiteral("get span")), QStringLiteral("48000"));
}

void TestBasebandSim::transmitFollowsRequests()
{
    // The power is in tenths of a watt in the second byte of the word at 60. It is set before the
    // request bit, so transmission starts at the wanted power.
    QCOMPARE(writeWord(60, 50u << 8), 1);   // 5.0 W
    QCOMPARE(writeWord(48, 1u << 18), 1);
    basecomm_pack r;
    QVERIFY(waitReport([](const basecomm_pack& p) { return p.status & BasebandStatus::Transmitting; }, &r));
    QCOMPARE(int(r.fwdpower), 50);
    QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("1"));
    QCOMPARE(writeWord(48, 0), 1);
    // Clearing the request word has to end the transmission, and `r` is filled anew so that the
    // power is judged on a receiving report.
    QVERIFY(waitReport([](const basecomm_pack& p) { return !(p.status & BasebandStatus::Transmitting); }, &r));
    QCOMPARE(int(r.fwdpower), 0);
}

void TestBasebandSim::antennaSwrFollowsTransmitFrequency()
{
    QCOMPARE(m_sim.command(QStringLiteral("swr antenna 14200000 20000")).left(2), QStringLiteral("OK"));
    QCOMPARE(writeWord(52, 0), 1);              // VFO A in front
    QCOMPARE(writeWord(48, 1u << 4), 1);        // SWR sweep transmit
    // The ratio is kept in tenths, like the report's swr field. At 14240000 Hz it is 1 + 40/20 =
    // 3.0, so 30; at 14201000 Hz it is 1.05, which rounds to 11; at 20000000 Hz the formula gives
    // 291, so the cap of 255 applies.
    struct Point { quint32 freq; int swrTenths; };
    // 1 + |f - f0| / 20 kHz, in tenths; far away it is capped at 25.5.
    const Point points[] = {{14200000, 10}, {14240000, 30}, {14160000, 30}, {14201000, 11}, {20000000, 255}};
    for (const Point& p : points) {
        QCOMPARE(writeWord(4, p.freq), 1);
        basecomm_pack r;
        QVERIFY2(waitReport([&](const basecomm_pack& rep) {
                     // The transmit bit is required as well, so a ratio shown while receiving does
                     // not count as a match.
                     return (rep.status & BasebandStatus::Transmitting) && rep.swr == p.swrTenths; }, &r),
                 qPrintable(QStringLiteral("freq %1").arg(p.freq)));
    }
    // A fixed ratio switches the antenna off again.
    QCOMPARE(m_sim.command(QStringLiteral("swr 1.5")), QStringLiteral("OK 15"));
    QVERIFY(waitReport([](const basecomm_pack& rep) { return rep.swr == 15; }));
    // The width divides the distance from resonance, so a width of zero has no meaning and is
    // refused.
    QVERIFY(m_sim.command(QStringLiteral("swr antenna 14200000 0")).startsWith(QLatin1String("ERR")));
    // The sweep transmission is ended before the frequency is put back, so the cases that follow
    // start from a receiving board.
    QCOMPARE(writeWord(48, 0), 1);
    QCOMPARE(writeWord(4, 14200000), 1);
}

void TestBasebandSim::droppedLinkFailsAndRestores()
{
    QCOMPARE(m_sim.command(QStringLiteral("link drop")), QStringLiteral("OK down"));
    quint8 ready = 0;
    // Register 0x2000, high byte first. The pair of messages writes the register number and then
    // reads from it in one transfer, and succeeds with 2, the number of messages.
    quint8 reg[2] = {0x20, 0x00};
    I2cMessage msgs[2] = {{0, 2, reg}, {I2cBus::MsgRead, 1, &ready}};
    QVERIFY(m_bus->transfer(0x72, msgs, 2) < 0);
    // Nothing arrives while the link is down (drain what was in flight first).
    QTest::qWait(200);
    char buf[4096];
    // Empties what had been sent before the link went down, so that a byte read after the next
    // wait must be a new one.
    while (::read(m_port->fd, buf, sizeof buf) > 0) {
    }
    // The drained bytes never reached the framer, so a frame it had begun can no longer be
    // completed and is dropped.
    m_framer.clear();
    QTest::qWait(300);
    QVERIFY(::read(m_port->fd, buf, sizeof buf) <= 0);
    QCOMPARE(m_sim.command(QStringLiteral("link restore")), QStringLiteral("OK up"));
    QCOMPARE(m_bus->transfer(0x72, msgs, 2), 2);
    // `ready` started as 0, so the 1 must come from the transfer made after the link was restored.
    QCOMPARE(int(ready), 1);
    QVERIFY(waitReport([](const basecomm_pack&) { return true; }));
}

// Opens the program end with the program's own uart code and the outside end as a plain
// descriptor. Both are closed at the end, so the next check starts with new ones. A failed check
// returns from this function alone, so callers with more to do must look at currentTestFailed.
void TestBasebandSim::checkBridge(const char* programPath, const char* outsidePath)
{
    uart_t* prog = uart_create(programPath, B19200);
    QVERIFY(prog && uart_open(prog) > 0);
    const QByteArray outside = QString(krtest::sysroot() + QLatin1String(outsidePath)).toLocal8Bit();
    // O_NOCTTY keeps the line from becoming the test's controlling terminal. O_NONBLOCK lets the
    // read loop below return when nothing has come yet.
    const int out = ::open(outside.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(out >= 0);
    // Neither frame holds a newline, so a terminal line still in canonical mode would keep the
    // bytes back and the wait would run out.
    const QByteArray frame = QByteArray::fromHex("fefea4e003fd");
    QCOMPARE(int(::write(out, frame.constData(), size_t(frame.size()))), frame.size());
    QByteArray got;
    QVERIFY(krtest::waitFor([&] {
        char b[64];
        const ssize_t n = ::read(prog->fd, b, sizeof b);
        if (n > 0)
            got.append(b, int(n));
        // The bridge may deliver a frame in pieces, so they are collected until the length is
        // reached. The comparison afterwards also catches extra bytes that came along.
        return got.size() >= frame.size();
    }));
    QCOMPARE(got, frame);
    const QByteArray reply = QByteArray::fromHex("fefee0a4fbfd");
    QCOMPARE(int(::write(prog->fd, reply.constData(), size_t(reply.size()))), reply.size());
    got.clear();
    QVERIFY(krtest::waitFor([&] {
        char b[64];
        const ssize_t n = ::read(out, b, sizeof b);
        if (n > 0)
            got.append(b, int(n));
        return got.size() >= reply.size();
    }));
    QCOMPARE(got, reply);
    ::close(out);
    uart_destroy(prog);
}

void TestBasebandSim::serialBridges()
{
    checkBridge("/dev/ttyS2", "/ext/civ");
    // Without this a failure on the first bridge would be followed by a second one, and the log
    // would no longer show which came first.
    if (QTest::currentTestFailed())
        return;
    checkBridge("/dev/rfcomm0", "/ext/bt");
}

// Removing a program end takes its line away, as unplugging a serial
// adapter does: whoever holds it sees a hang-up, and the node made again
// is a new line the bridge serves.
void TestBasebandSim::nodeRemoveAndCreate()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS2");
    uart_t* held = uart_create("/dev/ttyS2", B19200);
    QVERIFY(held && uart_open(held) > 0);
    QCOMPARE(m_sim.command(QStringLiteral("node remove ttyS2")), QStringLiteral("OK removed"));
    QVERIFY(!QFileInfo(node).isSymLink());
    // poll reports POLLHUP whether or not it was asked for, so naming POLLIN in the events is
    // enough.
    struct pollfd p = {held->fd, POLLIN, 0};
    QVERIFY(krtest::waitFor([&] { return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP); }));
    uart_destroy(held);
    uart_t* missing = uart_create("/dev/ttyS2", B19200);
    QVERIFY(missing);
    // uart_create gives back an object even when the node is missing, and the failure shows in its
    // negative fd. The object still has to be destroyed.
    QVERIFY(missing->fd < 0);
    uart_destroy(missing);
    QCOMPARE(m_sim.command(QStringLiteral("node exists ttyS2")), QStringLiteral("OK 0"));
    QCOMPARE(m_sim.command(QStringLiteral("node create ttyS2")), QStringLiteral("OK created"));
    QVERIFY(QFileInfo(node).isSymLink());
    // Opens both ends again and sends a frame each way, which shows that the bridge serves the new
    // line and that the link is more than a name.
    checkBridge("/dev/ttyS2", "/ext/civ");
    QVERIFY(m_sim.command(QStringLiteral("node remove nosuch")).startsWith(QLatin1String("ERR")));
}

// The report line alone is lost (a serial adapter unplugged) while the
// board and its bus stay up: the holder sees a hang-up, the bus still
// answers, and the node made again is a new line the reports come on.
void TestBasebandSim::reportLineHungUpWhileTheBoardRuns()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS1");
    // A report must come first, so that the hang-up seen below is a change on a line that was
    // working.
    QVERIFY(waitReport([](const basecomm_pack&) { return true; }));
    QCOMPARE(m_sim.command(QStringLiteral("node hangup ttyS1")), QStringLiteral("OK hung up"));
    QVERIFY(!QFileInfo(node).isSymLink());
    struct pollfd p = {m_port->fd, POLLIN, 0};
    QVERIFY2(krtest::waitFor([&] { return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP); }),
             "the holder of the report line never saw a hang-up");
    quint8 ready = 0;
    quint8 reg[2] = {0x20, 0x00};
    I2cMessage msgs[2] = {{0, 2, reg}, {I2cBus::MsgRead, 1, &ready}};
    // The same ready register as in droppedLinkFailsAndRestores. There the bus failed together
    // with the reports; here it has to go on answering.
    QCOMPARE(m_bus->transfer(0x72, msgs, 2), 2);
    QCOMPARE(int(ready), 1);
    QCOMPARE(m_sim.command(QStringLiteral("node exists ttyS1")), QStringLiteral("OK 0"));

    QCOMPARE(m_sim.command(QStringLiteral("node create ttyS1")), QStringLiteral("OK created"));
    QVERIFY(QFileInfo(node).isSymLink());
    // The old descriptor stays hung up even after the node is back, so the port has to be opened
    // again. The node must exist by then, because uart_create looks up the path. Later cases and
    // cleanupTestCase use the new m_port.
    uart_destroy(m_port);
    // Drops a frame cut short by the hang-up, which would otherwise be joined to the first bytes
    // of the new line.
    m_framer.clear();
    m_port = uart_create("/dev/ttyS1", B1152000);
    QVERIFY(m_port);
    QVERIFY(uart_open(m_port) > 0);
    QVERIFY2(waitReport([](const basecomm_pack&) { return true; }), "no report on the new line");
    QVERIFY(m_sim.command(QStringLiteral("node hangup nosuch")).startsWith(QLatin1String("ERR")));
}

// A client that writes its command and shuts its sending side at once (as
// `socat -` does at the end of its input) still reads the whole answer.
void TestBasebandSim::controlAnswersHalfClosedClients()
{
    const QByteArray path = QString(krtest::sysroot() + QStringLiteral("/sim.ctl")).toLocal8Bit();
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero byte from the memset stays behind the path to end
    // it.
    QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const QByteArray commands[] = {"ping\n", "help\n"};
    int answered = 0;
    // The outcome depends on whether the server sees the command or the end of input first, so it
    // is tried 50 times, with a short and a longer answer in turn.
    for (int i = 0; i < 50; ++i) {
        const QByteArray& command = commands[i % 2];
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::connect(fd, reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr), 0);
        QCOMPARE(int(::write(fd, command.constData(), size_t(command.size()))), command.size());
        // Only the sending side is shut. The server reads an end of input straight after the
        // command, yet must still send its answer the other way.
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        // Everything up to the server's end of the connection.
        QByteArray got;
        bool ended = false;
        krtest::waitFor([&] {
            struct pollfd p = {fd, POLLIN, 0};
            // The socket blocks, so it is polled for at most 50 ms before each read; a server that
            // stays silent then meets waitFor's limit instead of hanging the test.
            if (::poll(&p, 1, 50) <= 0)
                return false;
            char b[4096];
            const ssize_t n = ::read(fd, b, sizeof b);
            if (n > 0)
                got.append(b, int(n));
            // A read of 0 is the server's close. Errors end the wait too, apart from the two that
            // just mean trying again.
            ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
            return ended;
        }, 30000);
        ::close(fd);
        // The answer must be whole: the connection ended, and exactly one line came, closed by its
        // newline. Even the help text has to fit on that one line.
        const bool good = ended && got.endsWith('\n') && got.count('\n') == 1
            && (i % 2 == 0 ? got == "OK pong\n" : got.startsWith("OK "));
        if (!good)
            qWarning() << "answer to" << command.trimmed() << ":" << got;
        // Bad rounds are logged and counted rather than ending the loop, so the log shows how many
        // of the 50 went wrong and what they got.
        answered += good ? 1 : 0;
    }
    QCOMPARE(answered, 50);
}

// Key and knob records reach a program that holds the node, and only it:
// what is sent while nobody holds a node, or left unread when its holder
// closes it, is gone, as with a real input device, so a restarted program
// never acts on keys from before its start.
void TestBasebandSim::inputRecordsReachOnlyAHolder()
{
    const auto node = [](int n) { return (krtest::sysroot() + QStringLiteral("/dev/input/event%1").arg(n)).toLocal8Bit(); };
    // As the program opens them.
    const auto openReader = [&](int n) { return ::open(node(n).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); };
    // Every whole record waiting now (the simulator answers after writing).
    const auto records = [](int fd) {
        QStringList out;
        input_event ev;
        // A short read ends the list, whether the FIFO is empty or has no writer at the moment.
        // The descriptor has to be non-blocking, or an empty node would stop the test here.
        while (::read(fd, &ev, sizeof ev) == ssize_t(sizeof ev))
            out << QStringLiteral("%1 %2 %3").arg(ev.type).arg(ev.code).arg(ev.value);
        return out;
    };
    // Written as type, code and value: a press of key 196 is "1 196 1", and the sync record that
    // closes each group is "0 0 0".
    const QString press196 = QStringLiteral("%1 196 1").arg(EV_KEY);
    const QString syn = QStringLiteral("%1 %2 0").arg(EV_SYN).arg(SYN_REPORT);

    // One number for each node from event0 to event4, counting who has it open. The exact answers
    // below hold only if nothing else is reading the nodes.
    QCOMPARE(m_sim.command(QStringLiteral("input readers")), QStringLiteral("OK 0 0 0 0 0"));
    QCOMPARE(m_sim.command(QStringLiteral("key press 195")), QStringLiteral("ERR dropped: no program holds event0"));
    QCOMPARE(m_sim.command(QStringLiteral("encoder 3 2")), QStringLiteral("ERR dropped: no program holds event4"));

    int keys = openReader(0);
    QVERIFY(keys >= 0);
    QCOMPARE(m_sim.command(QStringLiteral("input readers")), QStringLiteral("OK 1 0 0 0 0"));
    // Key 195 was sent while nobody held the node, so the first reader must find nothing waiting.
    QCOMPARE(records(keys), QStringList());
    QCOMPARE(m_sim.command(QStringLiteral("key press 196")), QStringLiteral("OK"));
    QCOMPARE(records(keys), (QStringList{press196, syn}));

    // Left unread when the holder closes the node: not there for the next.
    QCOMPARE(m_sim.command(QStringLiteral("key release 196")), QStringLiteral("OK"));
    ::close(keys);
    // The same node opened again. The release was accepted with OK because a holder existed, but
    // it left with that holder.
    keys = openReader(0);
    QVERIFY(keys >= 0);
    QCOMPARE(records(keys), QStringList());
    QCOMPARE(m_sim.command(QStringLiteral("key press 196")), QStringLiteral("OK"));
    // The new holder gets new records, and the unread release does not turn up late in front of
    // them.
    QCOMPARE(records(keys), (QStringList{press196, syn}));

    const int knob = openReader(4);
    QVERIFY(knob >= 0);
    QCOMPARE(m_sim.command(QStringLiteral("input readers")), QStringLiteral("OK 1 0 0 0 1"));
    QCOMPARE(m_sim.command(QStringLiteral("encoder 3 -1")), QStringLiteral("OK"));
    // The encoder's number becomes the code and its step the value, sign included, so one step
    // back on encoder 3 reads "2 3 -1".
    QCOMPARE(records(knob), (QStringList{QStringLiteral("%1 3 -1").arg(EV_REL), syn}));
    ::close(knob);
    ::close(keys);
    // Closing has to be noticed too: a holder still counted here would make the simulator accept
    // records that nobody can read.
    QCOMPARE(m_sim.command(QStringLiteral("input readers")), QStringLiteral("OK 0 0 0 0 0"));
    QVERIFY(m_sim.command(QStringLiteral("input")).startsWith(QLatin1String("ERR")));
}

KR_TEST_MAIN_CORE(TestBasebandSim)
#include "tst_basebandsim.moc"
