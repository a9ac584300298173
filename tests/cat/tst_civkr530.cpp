// The CAT server answering as the KR530: its interface echoes every chunk it
// reads back to the port it came from before the answer, frequencies are
// eight digits wide, the eight modes (7 is NFM), the older level and meter
// scales, and the commands it does not serve. Requests go over a
// pseudo-terminal as a controller sends them; the bytes that come back are
// compared exactly, echo first.
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civlog.h"
#include "civpeer.h"
#include "civrecorder.h"
#include "civstorestate.h"
#include "kr530storeprofile.h"
#include "krtest.h"
#include "vparamadmin.h"

#include <QDir>
#include <QElapsedTimer>

#include <memory>
#include <vector>

#include <termios.h>

using vnnamespace::vparam_item_t;

namespace {

// VFO A in front at 14.074 MHz USB, filter 1; VFO B at 7.050 MHz LSB; a 5 W
// ceiling; live values at rest.
const QList<KV>& baseline()
{
    static const QList<KV> b = {
        {"wparam:vi", 0}, {"wparam:vm", 0},
        {"vfoa:freq", 14074000}, {"vfoa:mode", 2}, {"filter:index", 0},
        {"vfob:freq", 7050000}, {"vfob:mode", 0},
        {"wparam:cwtone", 800}, {"wparam:ks", 15}, {"wparam:txpwr", 5.0f}, {"wparam:imicg", 20},
        {"wparam:cwvol", 30}, {"wparam:lock", 0},
        {"live:smeter", 0}, {"live:txpower", 0}, {"live:swr", 0}, {"live:alc", 0}, {"live:supply", 0},
        {"live:squelch", 0}, {"live:squelch2", 0}, {"live:tx", 0}, {"live:charging", 0}, {"live:external", 0},
        {"live:changed", false}, {"ceiling:w", 5.0f},
    };
    return b;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        // Frequencies: eight digits, byte 4 always 00; the store keeps its limits.
        {"03 at 14.074 MHz", {}, "03", "03 00 40 07 14 00", {}, {}},
        {"03 at the upper limit", {{"vfoa:freq", 55000000}}, "03", "03 00 00 00 55 00", {}, {}},
        {"05 at 100 MHz stores the upper limit", {}, "05 00 00 00 00 01", "FB", {{"vfoa:freq", 55000000}}, {}},
        {"05 of all nines stores the upper limit", {}, "05 99 99 99 99 99", "FB", {{"vfoa:freq", 55000000}}, {}},
        {"00 sets the front VFO", {{"wparam:vi", 1}}, "00 00 00 10 07 00", "FB",
         {{"vfob:freq", 7100000}, {"vfoa:freq", 14074000}}, {}},
        {"05 with a digit above 9 is refused", {}, "05 00 0A 10 07 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"02 band edges", {}, "02", "02 00 00 50 00 00 2D 00 00 00 30 00", {}, {}},

        // Modes: 05 (FM) and 06 (WFM) both set NFM; 04 reads it as 05.
        {"01 05 01 sets NFM", {}, "01 05 01", "FB", {{"vfoa:mode", 7}, {"filter:index", 0}}, {}},
        {"01 06 01 sets NFM", {}, "01 06 01", "FB", {{"vfoa:mode", 7}, {"filter:index", 0}}, {}},
        {"06 07 02 sets CWR, filter 2", {}, "06 07 02", "FB", {{"vfoa:mode", 5}, {"filter:index", 1}}, {}},
        {"06 04 01 (RTTY) sets LSB", {}, "06 04 01", "FB", {{"vfoa:mode", 0}}, {}},
        {"04 reads NFM and filter 3", {{"vfoa:mode", 7}, {"filter:index", 2}}, "04", "04 05 03", {}, {}},
        {"04 reads AM", {{"vfoa:mode", 6}, {"filter:index", 0}}, "04", "04 02 01", {}, {}},
        {"04 reads USB-DIG as USB", {{"vfoa:mode", 3}}, "04", "04 01 01", {}, {}},

        // Levels.
        // The pitch's item starts at 400 Hz: the scale's own foot (300 Hz)
        // is never stored.
        {"14 09 reads 400 Hz as 42", {{"wparam:cwtone", 400}}, "14 09", "14 09 00 42", {}, {}},
        {"14 09 reads 800 Hz as 212", {}, "14 09", "14 09 02 12", {}, {}},
        {"14 09 reads 899 Hz as 254", {{"wparam:cwtone", 899}}, "14 09", "14 09 02 54", {}, {}},
        {"14 09 reads 900 Hz as 255", {{"wparam:cwtone", 900}}, "14 09", "14 09 02 55", {}, {}},
        {"14 09 02 55 sets 900 Hz", {}, "14 09 02 55", "FB", {{"wparam:cwtone", 900}, {"live:changed", 1}}, {}},
        {"14 09 01 28 sets 601 Hz", {}, "14 09 01 28", "FB", {{"wparam:cwtone", 601}}, {}},
        {"14 09 00 00 (300 Hz) is below the pitch's range", {}, "14 09 00 00", "FA",
         {{"wparam:cwtone", 800}, {"live:changed", 0}}, {}},
        {"14 0C reads 6 WPM as 0", {{"wparam:ks", 6}}, "14 0C", "14 0C 00 00", {}, {}},
        {"14 0C reads 7 WPM as 6", {{"wparam:ks", 7}}, "14 0C", "14 0C 00 06", {}, {}},
        {"14 0C reads 47 WPM as 248", {{"wparam:ks", 47}}, "14 0C", "14 0C 02 48", {}, {}},
        {"14 0C reads 48 WPM as 255", {{"wparam:ks", 48}}, "14 0C", "14 0C 02 55", {}, {}},
        {"14 0C 00 00 sets 6 WPM", {}, "14 0C 00 00", "FB", {{"wparam:ks", 6}}, {}},
        {"14 0C 02 55 sets 48 WPM", {}, "14 0C 02 55", "FB", {{"wparam:ks", 48}}, {}},
        {"14 0A 02 55 at a 5 W ceiling stores what 127 stores", {{"wparam:txpwr", 1.0f}}, "14 0A 02 55", "FB",
         {{"wparam:txpwr", 4.0f}}, {}},
        {"14 0A 01 27 at a 5 W ceiling", {{"wparam:txpwr", 1.0f}}, "14 0A 01 27", "FB", {{"wparam:txpwr", 4.0f}}, {}},
        {"14 0A 02 55 at a 2 W ceiling", {{"ceiling:w", 2.0f}, {"wparam:txpwr", 1.0f}}, "14 0A 02 55", "FB",
         {{"wparam:txpwr", 2.0f}}, {}},
        {"14 0A 02 55 on external power keeps the ceiling", {{"live:external", 1}, {"wparam:txpwr", 1.0f}},
         "14 0A 02 55", "FB", {{"wparam:txpwr", 4.0f}}, {}},
        {"14 0A reads 5 W as 127", {}, "14 0A", "14 0A 01 27", {}, {}},
        {"14 1F is not served: reads 255", {}, "14 1F", "14 1F 02 55", {}, {}},
        {"14 1F write is refused", {}, "14 1F 01 00", "FA", {{"wparam:imicg", 20}, {"live:changed", 0}}, {}},
        {"14 30 write (unknown) is refused", {}, "14 30 01 00", "FA", {{"live:changed", 0}}, {}},

        // Meters: the store's values without curves.
        {"15 02 the S-meter's bar position", {{"live:smeter", 73.6f}}, "15 02", "15 02 00 73", {}, {}},
        {"15 11 output power", {{"live:txpower", 4.8f}}, "15 11", "15 11 00 04", {}, {}},
        {"15 12 SWR", {{"live:swr", 2.7f}}, "15 12", "15 12 00 02", {}, {}},
        {"15 13 at no ALC", {}, "15 13", "15 13 02 55", {}, {}},
        {"15 13 at ALC 55", {{"live:alc", 55.0f}}, "15 13", "15 13 02 00", {}, {}},
        {"15 15 at 0 V", {}, "15 15", "15 15 00 00", {}, {}},
        {"15 15 at 13.8 V", {{"live:supply", 13.8f}}, "15 15", "15 15 00 18", {}, {}},
        {"15 01 the meter status", {{"live:squelch", 1}}, "15 01", "15 01 00 01", {}, {}},
        {"15 05 reads 0", {{"live:squelch2", 1}}, "15 05", "15 05 00 00", {}, {}},
        {"15 30 reads 255", {}, "15 30", "15 30 02 55", {}, {}},

        // Functions and settings not served.
        {"16 60 is not served: reads 0", {{"live:charging", 1}}, "16 60", "16 60 00", {}, {}},
        {"16 60 write is refused", {}, "16 60 01", "FA", {}, {}},
        {"1A 05 02 49 is not served: reads 00", {}, "1A 05 02 49", "1A 05 00", {}, {}},
        {"1A 05 02 49 write is refused", {}, "1A 05 02 49 01 28", "FA", {{"wparam:cwvol", 30}}, {}},
        {"1A 05 00 62 reads the lock", {{"wparam:lock", 1}}, "1A 05 00 62", "1A 05 01", {}, {}},

        // The clock: FB only for what it takes.
        {"1A 05 01 70 sets UTC-3", {}, "1A 05 01 70 03 00 01", "FB", {}, {"utc -300"}},
        {"1A 05 01 70 refuses UTC+5:30", {}, "1A 05 01 70 05 30 00", "FA", {}, {}},
        {"1A 05 01 70 refuses UTC-13", {}, "1A 05 01 70 13 00 01", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 1969", {}, "1A 05 01 65 19 69 12 31", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 2000", {}, "1A 05 01 65 20 00 12 31", "FA", {}, {}},
        {"1A 05 01 65 sets 1 January 2001", {}, "1A 05 01 65 20 01 01 01", "FB", {}, {"date 2001 1 1"}},
        {"1A 05 01 65 sets 31 December 2037", {}, "1A 05 01 65 20 37 12 31", "FB", {}, {"date 2037 12 31"}},
        {"1A 05 01 65 refuses 1 January 2038", {}, "1A 05 01 65 20 38 01 01", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 9999", {}, "1A 05 01 65 99 99 12 31", "FA", {}, {}},
        {"1A 05 01 66 sets the time", {}, "1A 05 01 66 07 45", "FB", {}, {"time 7 45"}},

        // Transmit.
        {"1C alone reads the transmit state", {{"live:tx", 1}}, "1C", "1C 01", {}, {}},
        {"1C 00 reads the transmit state", {{"live:tx", 1}}, "1C 00", "1C 00 01", {}, {}},
        {"1C 03 is not served", {}, "1C 03", "1C 03 00", {}, {}},
        {"1C 00 01 asks for transmit", {}, "1C 00 01", "FB", {}, {"trx 1"}},
        {"1C 01 01 asks for the tuner", {}, "1C 01 01", "FB", {}, {"atu 1"}},
        {"1D 19", {}, "1D 19", "1D 19 61 00", {}, {}},

        // Selected and unselected VFO: reads answer the front VFO.
        {"25 00 reads the front VFO", {}, "25 00", "25 00 00 40 07 14 00", {}, {}},
        {"25 01 reads the front VFO too", {}, "25 01", "25 01 00 40 07 14 00", {}, {}},
        {"25 01 with VFO B in front", {{"wparam:vi", 1}}, "25 01", "25 01 00 00 05 07 00", {}, {}},
        {"25 01 writes VFO B", {}, "25 01 00 00 20 07 00", "FB", {{"vfob:freq", 7200000}}, {}},
        {"25 of six bytes is unsupported", {}, "25 01 00 00", "FA", {}, {}},
        {"26 01 reads the front VFO's mode", {{"filter:index", 1}}, "26 01", "26 01 01 00 02", {}, {}},
        {"26 00 reads LSB-DIG", {{"vfoa:mode", 1}}, "26 00", "26 00 00 01 01", {}, {}},
        {"26 01 05 00 02 sets NFM on VFO B", {}, "26 01 05 00 02", "FB",
         {{"vfob:mode", 7}, {"vfoa:mode", 2}, {"filter:index", 1}}, {}},
        {"26 00 06 (WFM) is refused, mode kept", {}, "26 00 06 00 01", "FA", {{"vfoa:mode", 2}}, {}},

        // A frame of the two addresses only.
        {"two bytes are answered NG", {}, "", "FA", {}, {}},
    };
    return r;
}

} // namespace

class TestCivKr530 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandTable_data();
    void commandTable();
    void bandStackCodes_data();
    void bandStackCodes();
    void frequencyField_data();
    void frequencyField();
    void newerProfileKeepsItsTables();
    void splitRequestEchoedTwiceAnsweredOnce();
    void echoOfTheBluetoothPortStaysThere();
    void levelWritesSendNoUpdateSignal();
    void shortFrameIsNotLogged();
    void fullLineCutsTheEchoWithoutHoldingTheLoop();
    void silenceReleasesKeying();
    void scopeFrameCentre();

private:
    bool startServer(const CivDevice::Timings& t);
    void stopServer();
    // With `bluetoothOpen`, the marker's reply is also awaited on the
    // Bluetooth line, where it may arrive after the serial one.
    void reset(bool bluetoothOpen = false);
    // Sends a request on the serial port and returns what comes back: the
    // echo and then the reply, as many bytes as `expected` holds.
    QByteArray exchange(const QByteArray& request, int expected);
    // Sends a request on the Bluetooth port, again each half second, until
    // `reply` comes back there (the port may still be opening).
    bool bluetoothAnswers(const QByteArray& request, const QByteArray& reply);

    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<CivDeviceAdmin> m_admin;
    std::unique_ptr<CivRecorder> m_recorder;
    CivPeer m_serial;
    CivPeer m_bt;
    int m_updates = 0;
};

namespace {

CivDevice::Timings fastTimings()
{
    CivDevice::Timings t;
    t.passMs = 1;
    t.passesPerParse = 2;
    t.silenceParses = 1 << 30;
    t.btEmptyReads = 1 << 30;
    t.btRetryPasses = 5;
    return t;
}

} // namespace

bool TestCivKr530::startServer(const CivDevice::Timings& t)
{
    stopServer();
    QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
    if (!m_serial.openPty(krtest::sysroot() + QStringLiteral("/dev/ttyS2")))
        return false;
    if (!m_bt.openPty(krtest::sysroot() + QStringLiteral("/dev/rfcomm0")))
        return false;
    m_store.reset(kr530::createParamStore(krtest::sysroot() + QStringLiteral("/app/vparam.db")));
    for (const KV& kv : baseline())
        apply(*m_store, kv);
    m_admin.reset(new CivDeviceAdmin(CivProfile::kr530()));
    CivDevice* dev = m_admin->civDevice;
    dev->setTimings(t);
    dev->setParams(m_store.get(), QStringLiteral("/dev/ttyS2"), B19200);
    m_recorder.reset(new CivRecorder(dev));
    m_updates = 0;
    connect(dev, &CivDevice::sig_paramUpdate, m_recorder.get(), [this] { ++m_updates; });
    emit m_admin->start();
    // Up once the serial side answers; then past the answers to every try.
    const QByteArray probe = civRequest("19 00");
    for (int i = 0; i < 20; ++i) {
        m_serial.write(probe);
        if (m_serial.readFrame(1000) == probe && m_serial.readFrame(1000) == civReply("19 00 A4")) {
            reset();
            return true;
        }
    }
    return false;
}

bool TestCivKr530::bluetoothAnswers(const QByteArray& request, const QByteArray& reply)
{
    // Read frame by frame: a reply that comes late under load must not leave
    // the reads out of step with the frames.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        m_bt.write(request);
        for (QByteArray f = m_bt.readFrame(500); !f.isEmpty(); f = m_bt.readFrame(500)) {
            if (f == reply)
                return true;
        }
    }
    return false;
}

void TestCivKr530::stopServer()
{
    m_recorder.reset();
    m_admin.reset();
    m_store.reset();
    m_serial.close();
    m_bt.close();
}

void TestCivKr530::initTestCase()
{
    civlog::install();
    QVERIFY(startServer(fastTimings()));
}

void TestCivKr530::cleanupTestCase()
{
    stopServer();
}

void TestCivKr530::reset(bool bluetoothOpen)
{
    for (const KV& kv : baseline())
        apply(*m_store, kv);
    // A transmit request an earlier case made holds the air until its
    // release: released first. Whatever an earlier case left on the line
    // ends with this marker's reply.
    m_serial.write(civRequest("1C 00 00"));
    const QByteArray marker = civRequest("19 7E");
    m_serial.write(marker);
    const QByteArray reply = civReply("19 7E A4");
    for (int i = 0; i < 100; ++i) {
        if (m_serial.readFrame() == reply)
            break;
    }
    for (int i = 0; bluetoothOpen && i < 100; ++i) {
        if (m_bt.readFrame() == reply)
            break;
    }
    m_bt.drain();
    QCoreApplication::processEvents();
    m_recorder->lines.clear();
    m_updates = 0;
}

QByteArray TestCivKr530::exchange(const QByteArray& request, int expected)
{
    m_serial.write(request);
    return m_serial.readBytes(expected);
}

void TestCivKr530::commandTable_data()
{
    addRowColumn(rows());
}

void TestCivKr530::commandTable()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    reset();
    for (const KV& kv : row.setup)
        apply(*m_store, kv);

    const QByteArray request = civRequest(row.request);
    const QByteArray expected = request + civReply(row.reply);
    QCOMPARE(exchange(request, expected.size()).toHex(' '), expected.toHex(' '));
    // Nothing more: the next request's echo comes right after.
    const QByteArray probe = civRequest("19 00");
    QCOMPARE(exchange(probe, probe.size()).toHex(' '), probe.toHex(' '));
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("19 00 A4").toHex(' '));

    const QString m = mismatch(*m_store, row.after);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->lines.size() >= row.signalLines.size(), true, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(m_recorder->lines, row.signalLines);
}

void TestCivKr530::bandStackCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("slot");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::newRow("code 0: 160 m") << 0 << 1 << qint64(1800000) << qint64(2000000);
    QTest::newRow("code 2: 80 m") << 2 << 3 << qint64(3500000) << qint64(4000000);
    QTest::newRow("code 9: 10 m") << 9 << 19 << qint64(28000000) << qint64(29700000);
    QTest::newRow("code 10: 6 m") << 10 << 21 << qint64(50000000) << qint64(54000000);
    QTest::newRow("code 0x7F: 6 m") << 0x7F << 21 << qint64(50000000) << qint64(54000000);
}

void TestCivKr530::bandStackCodes()
{
    QFETCH(int, code);
    QFETCH(int, slot);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QCOMPARE(int(CivDevice::civbs2vnbs(uint8_t(code), CivProfile::kr530())), slot);

    reset();
    const QByteArray hex = "1A 01 " + QByteArray::number(code, 16).rightJustified(2, '0') + " 01";
    const QByteArray request = civRequest(hex.constData());
    const QByteArray answer = exchange(request, request.size() + 4 + 51 + 1);
    QCOMPARE(answer.left(request.size()).toHex(' '), request.toHex(' '));
    const QByteArray body = answer.mid(request.size() + 4, 51);
    QCOMPARE(uint8_t(answer.at(answer.size() - 1)), uint8_t(0xFD));

    const QMap<QString, vparam_item_t> entry = m_store->getBandStackItem(slot);
    const qint64 freq = entry.value(QStringLiteral("freq")).value.toLongLong();
    QVERIFY2(freq >= low && freq <= high, qPrintable(QString::number(freq)));
    QByteArray field;
    CivDevice::freq2bcd(uint64_t(freq), field, 8);
    QCOMPARE(body.mid(4, 5).toHex(' '), field.toHex(' '));
    QCOMPARE(uint8_t(body.at(8)), uint8_t(0));
    uint8_t data = 0;
    const uint8_t code2 =
        CivDevice::vnmode2civmode(uint8_t(entry.value(QStringLiteral("mode")).value.toInt()), &data, CivProfile::kr530());
    QCOMPARE(uint8_t(body.at(9)), code2);
    QCOMPARE(uint8_t(body.at(11)), data);
}

void TestCivKr530::frequencyField_data()
{
    QTest::addColumn<qulonglong>("freq");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("14.074 MHz, eight digits") << qulonglong(14074000) << 8 << QByteArray("00 40 07 14 00");
    QTest::newRow("55 MHz, eight digits") << qulonglong(55000000) << 8 << QByteArray("00 00 00 55 00");
    QTest::newRow("123.456789 MHz, eight digits") << qulonglong(123456789) << 8 << QByteArray("89 67 45 23 00");
    QTest::newRow("123.456789 MHz, ten digits") << qulonglong(123456789) << 10 << QByteArray("89 67 45 23 01");
    QTest::newRow("9.87654321 GHz, nine digits") << qulonglong(9876543210) << 9 << QByteArray("10 32 54 76 08");
}

void TestCivKr530::frequencyField()
{
    QFETCH(qulonglong, freq);
    QFETCH(int, digits);
    QFETCH(QByteArray, field);
    QByteArray out;
    CivDevice::freq2bcd(freq, out, digits);
    QCOMPARE(out.toHex(' '), field.toLower());
    // The decoder keeps all ten digits, whatever the encoder sends.
    QCOMPARE(CivDevice::bcd2freq(QByteArray::fromHex("0000000001")), quint64(100000000));
    QCOMPARE(CivDevice::bcd2freq(QByteArray::fromHex("9999999999")), quint64(9999999999ULL));
}

// The default profile is the KR570's: its tables stay as they were.
void TestCivKr530::newerProfileKeepsItsTables()
{
    const CivProfile newer;
    const CivProfile older = CivProfile::kr530();
    uint8_t data = 9;
    QCOMPARE(CivDevice::vnmode2civmode(7, &data, newer), uint8_t(0xFA));   // SAM has no code
    QCOMPARE(data, uint8_t(0));
    QCOMPARE(CivDevice::vnmode2civmode(7, &data, older), uint8_t(0x05));   // NFM
    QCOMPARE(CivDevice::vnmode2civmode(9, &data, newer), uint8_t(0x06));
    QCOMPARE(CivDevice::vnmode2civmode(8, &data, older), uint8_t(0xFA));
    QCOMPARE(CivDevice::vnmode2civmode(3, &data, older), uint8_t(0x01));
    QCOMPARE(data, uint8_t(1));
    QCOMPARE(CivDevice::civmode2vnmode(0x05, 0, newer), uint8_t(8));
    QCOMPARE(CivDevice::civmode2vnmode(0x06, 0, newer), uint8_t(9));
    QCOMPARE(CivDevice::civmode2vnmode(0x05, 0, older), uint8_t(7));
    QCOMPARE(CivDevice::civmode2vnmode(0x06, 0, older), uint8_t(8));   // no mode: one past the last
    QCOMPARE(CivDevice::civmode2vnmode(0xFA, 0, newer), uint8_t(10));
    QCOMPARE(CivDevice::civmode2vnmode(0x00, 7, older), uint8_t(1));
    QCOMPARE(CivDevice::civmode2vnmode(0x02, 1, older), uint8_t(6));   // AM has no data variant
    QCOMPARE(CivDevice::civbs2vnbs(0, newer), uint8_t(0));
    QCOMPARE(CivDevice::civbs2vnbs(2, newer), uint8_t(1));
    QCOMPARE(CivDevice::civbs2vnbs(9, newer), uint8_t(17));
    QCOMPARE(CivDevice::civbs2vnbs(200, newer), uint8_t(21));
    // Each of the older radio's modes goes out and comes back as itself.
    for (uint8_t m = 0; m < 8; ++m) {
        const uint8_t code = CivDevice::vnmode2civmode(m, &data, older);
        QCOMPARE(CivDevice::civmode2vnmode(code, data, older), m);
    }
}

void TestCivKr530::splitRequestEchoedTwiceAnsweredOnce()
{
    // One read takes what the older serial module buffers.
    QCOMPARE(m_admin->civDevice->serialReadSize(), 8272);

    reset();
    const QByteArray request = civRequest("03");
    const QByteArray first = request.left(3);
    const QByteArray rest = request.mid(3);
    m_serial.write(first);
    QCOMPARE(m_serial.readBytes(first.size()).toHex(' '), first.toHex(' '));
    // Half a frame is not answered: the next thing back is the second echo.
    m_serial.write(rest);
    const QByteArray expected = rest + civReply("03 00 40 07 14 00");
    QCOMPARE(m_serial.readBytes(expected.size()).toHex(' '), expected.toHex(' '));
    const QByteArray probe = civRequest("19 00");
    QCOMPARE(exchange(probe, probe.size()).toHex(' '), probe.toHex(' '));
}

// A request on the Bluetooth port is echoed there only; its answer goes to
// both ports.
void TestCivKr530::echoOfTheBluetoothPortStaysThere()
{
    reset();
    const QByteArray request = civRequest("03", 0xA4, 0xE2);
    const QByteArray reply = civReply("03 00 40 07 14 00", 0xE2);
    QVERIFY(bluetoothAnswers(request, reply));
    reset(true);
    m_bt.write(request);
    QCOMPARE(m_bt.readBytes(request.size() + reply.size()).toHex(' '), (request + reply).toHex(' '));
    QCOMPARE(m_serial.readFrame().toHex(' '), reply.toHex(' '));
    // The serial line got the answer only.
    const QByteArray probe = civRequest("19 00");
    QCOMPARE(exchange(probe, probe.size()).toHex(' '), probe.toHex(' '));
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("19 00 A4").toHex(' '));
    m_bt.drain();
}

void TestCivKr530::levelWritesSendNoUpdateSignal()
{
    reset();
    const QByteArray request = civRequest("14 01 01 28");
    const QByteArray expected = request + civReply("FB");
    QCOMPARE(exchange(request, expected.size()).toHex(' '), expected.toHex(' '));
    QVERIFY(m_store->paramChanged.load());
    const QByteArray function = civRequest("16 22 01");
    QCOMPARE(exchange(function, function.size() + 6).toHex(' '), (function + civReply("FB")).toHex(' '));
    QCoreApplication::processEvents();
    QCOMPARE(m_updates, 0);
}

void TestCivKr530::shortFrameIsNotLogged()
{
    reset();
    const int before = civlog::containing(QStringLiteral("Wrong CI-V packet"));
    const QByteArray request = QByteArray::fromHex("FEFEA4E0FD");
    const QByteArray expected = request + civReply("FA");
    QCOMPARE(exchange(request, expected.size()).toHex(' '), expected.toHex(' '));
    QCOMPARE(civlog::containing(QStringLiteral("Wrong CI-V packet")), before);
}

// A controller that stops reading: the echo and the answers no longer fit
// the line. The loop goes on (the Bluetooth port is still answered), the cut
// echo is logged once, and once the line is read again the serial port
// answers as before.
void TestCivKr530::fullLineCutsTheEchoWithoutHoldingTheLoop()
{
    reset();
    const QString cut = QStringLiteral("civ echo on the serial port cut short");
    const int before = civlog::containing(cut);
    const QByteArray request = civRequest("03");
    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += request;
    // Written to the line without reading it back, until the echo is cut.
    // The answers also reach the Bluetooth line, which is read meanwhile.
    for (int i = 0; i < 200 && civlog::containing(cut) == before; ++i) {
        m_serial.write(burst);
        m_bt.drain();
        QThread::msleep(5);
    }
    QVERIFY(civlog::containing(cut) > before);
    // More of the same while the line stays full: no new line.
    const int whileFull = civlog::containing(cut);
    for (int i = 0; i < 5; ++i) {
        m_serial.write(burst);
        m_bt.drain();
    }

    // The loop is not held: the Bluetooth port is answered meanwhile.
    const QByteArray btRequest = civRequest("19 5A", 0xA4, 0xE2);
    const QByteArray btExpected = btRequest + civReply("19 5A A4", 0xE2);
    QByteArray btLine;
    for (int i = 0; i < 40 && !btLine.contains(btExpected); ++i) {
        m_bt.write(btRequest);
        btLine += m_bt.readFor(200);
    }
    QVERIFY(btLine.contains(btExpected));
    QCOMPARE(civlog::containing(cut), whileFull);

    // Read the line empty; the serial port answers again.
    for (int i = 0; i < 50; ++i) {
        if (m_serial.readFor(50).isEmpty())
            break;
    }
    reset();
    const QByteArray expected = request + civReply("03 00 40 07 14 00");
    QCOMPARE(exchange(request, expected.size()).toHex(' '), expected.toHex(' '));
    m_bt.drain();
}

void TestCivKr530::silenceReleasesKeying()
{
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 40;
    QVERIFY(startServer(t));
    // The silence after the start-up requests asks for nothing.
    civlog::clear();
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) == 1, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(m_recorder->lines, QStringList());

    const QByteArray request = civRequest("1C 00 01");
    const QByteArray expected = request + civReply("FB");
    QCOMPARE(exchange(request, expected.size()).toHex(' '), expected.toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->lines, (QStringList{"trx 1", "trx 0"}), 20000);
    QVERIFY(startServer(fastTimings()));
}

// The scope stream on the Bluetooth port carries the front VFO's frequency
// as an eight-digit field.
void TestCivKr530::scopeFrameCentre()
{
    reset();
    const QByteArray on = civRequest("27 11 01", 0xA4, 0xE2);
    QVERIFY(bluetoothAnswers(on, civReply("FB", 0xE2)));
    m_serial.drain();

    const QVector<float> levels(CivScopeLine::Points, -72.5f);
    QByteArray frame;
    for (int i = 0; i < 100 && frame.size() != 497; ++i) {
        m_admin->civDevice->slot_scopeDataReceiver(levels);
        frame = m_bt.readFrame(100);
    }
    QCOMPARE(frame.size(), 497);
    QCOMPARE(frame.left(21).toHex(' '),
             QByteArray("fe fe e2 a4 27 00 00 01 01 00 00 40 07 14 00 00 00 50 02 00 00"));

    const QByteArray off = civRequest("27 11 00", 0xA4, 0xE2);
    m_bt.write(off);
    QTest::qWait(100);
    m_bt.drain();
    m_serial.drain();
}

KR_TEST_MAIN_CORE(TestCivKr530)
#include "tst_civkr530.moc"
