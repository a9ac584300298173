/*
 * Drives the radio's input reader through five FIFOs that stand in for its event devices, and
 * compares what it hands to a recording sink, writes to the parameter store or reports by signal
 * and hook. Most cases write raw input_event records or call the message slot, run a chosen number
 * of passes by hand and then drain the sink, so hold times are pass counts and need no real
 * waiting. init() has to create the FIFOs, let the device open its read ends and then open the
 * write ends, in that order. The store and the sink outlive the single device, so cases may
 * replace the device and go on reading the same records. The last two cases run the real loop in a
 * thread of its own and check that it can be stopped.
 */
#include "inputdevlpkey.h"
#include "failingstandin.h"
#include "krtest.h"
#include "recordinginputsink.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradioinputdev.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <climits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path lies under the test's sysroot, so no real input device of the machine is touched.
QString node(int i) { return krtest::sysroot() + QStringLiteral("/dev/input/event%1").arg(i); }

// Write ends of the five input FIFOs.
struct Fifos
{
    // -1 marks an end that is not open; close() relies on it to skip such entries.
    int fd[5] = { -1, -1, -1, -1, -1 };
    // A FIFO left from an earlier case would make mkfifo fail with "exists", so the old node is
    // unlinked first.
    void create()
    {
        for (int i = 0; i < 5; ++i) {
            ::unlink(node(i).toLocal8Bit().constData());
            QVERIFY(::mkfifo(node(i).toLocal8Bit().constData(), 0600) == 0);
        }
    }
    // After the reader opened its ends.
    void open()
    {
        for (int i = 0; i < 5; ++i) {
            // A non-blocking open for writing fails with ENXIO as long as nobody has the FIFO open
            // for reading. That is why the device has to open first; without O_NONBLOCK a missing
            // reader would hang the test instead.
            fd[i] = ::open(node(i).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
            QVERIFY(fd[i] >= 0);
        }
    }
    // Sends one whole record to input device dev (0 to 4). A record is far smaller than PIPE_BUF,
    // so the kernel takes it whole or not at all, and the size compared below catches a full or
    // closed FIFO.
    void write(int dev, quint16 type, quint16 code, qint32 value)
    {
        input_event ev;
        // Clears the time stamp too, which no case sets; otherwise stack contents would go down
        // the FIFO.
        memset(&ev, 0, sizeof ev);
        ev.type = type;
        ev.code = code;
        ev.value = value;
        QCOMPARE(::write(fd[dev], &ev, sizeof ev), ssize_t(sizeof ev));
    }
    void close()
    {
        for (int& f : fd) {
            if (f >= 0)
                ::close(f);
            // Forgetting the number lets close() run again, as it does when cleanup() has closed
            // the ends and the destructor follows. A second ::close could hit a descriptor that
            // had been given out anew.
            f = -1;
        }
    }
    ~Fifos() { close(); }
};

// Steps the device n times in the calling thread. The passes are the clock of its key detectors:
// 500 passes with a key down are a hold of 500, however fast they run.
void passes(VRadioInputDev& dev, int n)
{
    for (int i = 0; i < n; ++i)
        dev.runPass();
}

int storeInt(VParamAdmin& s, const char* name) { return s.paramItem("wparam", name).value.toInt(); }

} // namespace

class TestVRadioInputDev : public QObject
{
    Q_OBJECT
private:
    // Shared with each device made here, so the records can still be read after a device has been
    // deleted, as the thread cases do.
    std::shared_ptr<krtest::RecordingInputSink> m_sink = std::make_shared<krtest::RecordingInputSink>();
    // One store serves all cases, and values set by one row are still there in the next. A case
    // therefore sets the mode or parameter it depends on before it acts.
    VParamAdmin* m_store = nullptr;
    VRadioInputDev* m_dev = nullptr;
    Fifos m_fifos;

    // What the worker handed on since the last look.
    QStringList drain()
    {
        // Runs what is queued for this thread first, so that anything recorded by it is in the
        // list taken next.
        QCoreApplication::processEvents();
        return m_sink->take();
    }

private slots:
    void initTestCase() { m_store = new VParamAdmin; }
    void cleanupTestCase() { delete m_store; }
    // The write ends can only be opened after openDevices(), and the device can only open FIFOs
    // that exist. The last drain() drops whatever the start-up recorded, so each case begins with
    // an empty list.
    void init()
    {
        m_fifos.create();
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink);
        m_dev->openDevices();
        m_fifos.open();
        drain();
    }
    // Some cases call this themselves to get rid of the device made by init(). m_dev dangles
    // afterwards, so such a case has to set a new device before it returns, because the test
    // framework calls cleanup() once more.
    void cleanup()
    {
        m_dev->closeDevices();
        delete m_dev;
        m_fifos.close();
        VPowerOffMark::lift();   // the radio would be off; the next case goes on
    }

    // The detector alone, stepped pass by pass: its clock is the pass count.
    void detectorThresholds_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("held");   // passes from the press to the release
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("longPresses");
        QTest::newRow("tap") << 1000 << 1 << 1 << 0;
        QTest::newRow("half the threshold") << 1000 << 500 << 1 << 0;
        QTest::newRow("released on the threshold") << 1000 << 1000 << 1 << 0;
        QTest::newRow("one pass longer") << 1000 << 1001 << 0 << 1;
        QTest::newRow("held long, reported once") << 1000 << 5000 << 0 << 1;
        QTest::newRow("power key short") << 3000 << 2000 << 1 << 0;
        QTest::newRow("power key long") << 3000 << 3001 << 0 << 1;
    }
    void detectorThresholds()
    {
        QFETCH(int, threshold);
        QFETCH(int, held);
        QFETCH(int, clicks);
        QFETCH(int, longPresses);
        // The threshold is counted in calls of timing(), not in milliseconds.
        InputDevLpkey key(nullptr, 221, unsigned(threshold));
        QSignalSpy clicked(&key, &InputDevLpkey::sig_Clicked);
        QSignalSpy longPressed(&key, &InputDevLpkey::sig_LongPressed);
        QSignalSpy user(&key, &InputDevLpkey::sig_UserDefinedEvent);
        input_event ev {};
        // The detector is fed directly, without a FIFO or a device, so only its own counting is
        // tested.
        ev.type = EV_KEY;
        ev.code = 221;
        ev.value = 1;
        for (int i = 0; i < held; ++i)
            key.timing(ev);   // the press stays the current event while held
        // The release is given twice: the second call stands for a pass after the key is up and
        // must not report the same press again, which the exact counts below would show.
        ev.value = 0;
        key.timing(ev);
        key.timing(ev);
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(longPressed.count(), longPresses);
        // The user-defined signal accompanies either outcome, so its count is the sum: 1 + 0 for a
        // tap, 0 + 1 for a long hold.
        QCOMPARE(user.count(), clicks + longPresses);
        // The recorded argument exists only if a click was reported; reading entry 0 of an empty
        // spy would abort the test.
        if (clicks)
            QCOMPARE(clicked.at(0).at(0).toUInt(), 221u);
    }

    // A short press of 192 to 194 or 198 to 200 arrives as a Ctrl+digit key, while that of 221
    // stays a click with its own code. The long presses shown are reported under the key's code,
    // as "long 198" is after 1200 passes.
    void functionKeyClickAndLongPress_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("held");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("221 short") << 221 << 500 << QStringList { "click 221" };
        QTest::newRow("221 long") << 221 << 1500 << QStringList { "long 221" };
        QTest::newRow("192 short is Ctrl+1") << 192 << 10 << QStringList { "key+ 1^ '^1'" };
        QTest::newRow("193 short is Ctrl+2") << 193 << 10 << QStringList { "key+ 2^ '^2'" };
        QTest::newRow("194 short is Ctrl+3") << 194 << 10 << QStringList { "key+ 3^ '^3'" };
        QTest::newRow("198 short is Ctrl+4") << 198 << 10 << QStringList { "key+ 4^ '^4'" };
        QTest::newRow("199 short is Ctrl+5") << 199 << 10 << QStringList { "key+ 5^ '^5'" };
        QTest::newRow("200 short is Ctrl+6") << 200 << 10 << QStringList { "key+ 6^ '^6'" };
        QTest::newRow("198 long") << 198 << 1200 << QStringList { "long 198" };
    }
    void functionKeyClickAndLongPress()
    {
        QFETCH(int, code);
        QFETCH(int, held);
        QFETCH(QStringList, expected);
        m_fifos.write(0, EV_KEY, quint16(code), 1);
        passes(*m_dev, held);
        m_fifos.write(0, EV_KEY, quint16(code), 0);
        // The release still has to be read from the FIFO and then seen by the detector, so a few
        // passes follow before the result is looked at.
        passes(*m_dev, 3);
        QCOMPARE(drain(), expected);
    }

    // Expected records read "key+" for a press, "key-" for a release and "key*" for a repeated
    // press, followed by the Qt key in hex and its text in quotes.
    void directKeys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("built-in PTT press") << 195 << 1 << QStringList { "key+ 1020005 'BIULT-IN'" };
        QTest::newRow("built-in PTT release") << 195 << 0 << QStringList { "key- 1020005 'BIULT-IN'" };
        QTest::newRow("band down") << 196 << 1 << QStringList { "key+ 1000017 'BAND-DOWN'" };
        QTest::newRow("band down release: nothing") << 196 << 0 << QStringList {};
        QTest::newRow("band up") << 197 << 1 << QStringList { "key+ 1000016 'BAND-UP'" };
        QTest::newRow("F1") << 204 << 1 << QStringList { "key+ 1000030 ''" };
        QTest::newRow("F1 auto-repeat is a press marked repeated") << 204 << 2 << QStringList { "key* 1000030 ''" };
        QTest::newRow("F4 release") << 210 << 0 << QStringList { "key- 1000033 ''" };
        QTest::newRow("F5") << 211 << 1 << QStringList { "key+ 1000034 ''" };
        QTest::newRow("enter") << 218 << 1 << QStringList { "key+ 1000005 'ENTER'" };
        QTest::newRow("enter release") << 218 << 0 << QStringList { "key- 1000005 'ENTER'" };
        // 256 + 197 = 453 passes through the quint16 cast unchanged; its low byte is 197, so it
        // acts as band up.
        QTest::newRow("matched on the low byte") << 0x100 + 197 << 1 << QStringList { "key+ 1000016 'BAND-UP'" };
        QTest::newRow("unknown code") << 150 << 1 << QStringList {};
    }
    void directKeys()
    {
        QFETCH(int, code);
        QFETCH(int, value);
        QFETCH(QStringList, expected);
        // These keys are written to device 1 and the function keys above to device 0: the code
        // decides what a key does, not the device it came from.
        m_fifos.write(1, EV_KEY, quint16(code), value);
        passes(*m_dev, 2);
        QCOMPARE(drain(), expected);
    }

    // A key held down: its first press, the kernel's repeats (value 2) and
    // the release. Every repeat is posted as a press marked auto-repeated, so
    // a window that flips a state acts once; the built-in PTT's level is told
    // on the press and the release only (a repeat never stands a request up
    // again after an end cut it); the stop-key hook hears one fresh press.
    void heldKeys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("pttLevels");   // the built-in PTT hook's calls, 1 on, 0 off
        QTest::addColumn<QString>("freshPresses");   // the stop-key hook's calls, key | modifiers
        // Builds the records of one press, three repeats and, unless release is null, one release.
        // The three must match the number of repeats written in heldKeys().
        const auto held = [](const char* press, const char* release) {
            QStringList out { QStringLiteral("key+ ") + press };
            for (int i = 0; i < 3; ++i)
                out << QStringLiteral("key* ") + press;
            if (release)
                out << QStringLiteral("key- ") + release;
            return out;
        };
        // "10" means one call with on and one with off, although five records of the key were
        // read.
        QTest::newRow("built-in PTT") << 195 << held("1020005 'BIULT-IN'", "1020005 'BIULT-IN'") << "10"
                                      << "1020005";
        QTest::newRow("F2") << 205 << held("1000031 ''", "1000031 ''") << "" << "1000031";
        QTest::newRow("F5") << 211 << held("1000034 ''", "1000034 ''") << "" << "1000034";
        QTest::newRow("ENTER") << 218 << held("1000005 'ENTER'", "1000005 'ENTER'") << "" << "1000005";
        QTest::newRow("band up keeps stepping") << 197 << held("1000016 'BAND-UP'", nullptr) << "" << "1000016";
        QTest::newRow("band down keeps stepping") << 196 << held("1000017 'BAND-DOWN'", nullptr) << "" << "1000017";
        // A menu key is a click: one, on the release, however long it was held
        // (short of a long press).
        QTest::newRow("Ctrl+4") << 198 << QStringList { "key+ 4^ '^4'" } << "" << "4000034";
        QTest::newRow("mode key: no event") << 202 << QStringList {} << "" << "";
    }
    void heldKeys()
    {
        QFETCH(int, code);
        QFETCH(QStringList, expected);
        QFETCH(QString, pttLevels);
        QFETCH(QString, freshPresses);
        // The hooks are handed over when the device is constructed, so the one from init() is
        // dropped and the FIFOs are made again in init()'s order.
        cleanup();
        m_fifos.create();
        QString levels;
        QStringList pressed;
        VRadioInputProfile profile = VRadioInputProfile::standard();
        // Adds one character per call, so the text keeps both the number and the order of the
        // level changes.
        profile.builtinPtt = [&levels](bool on) { levels += on ? '1' : '0'; };
        profile.keyPressed = [&pressed](int key) { pressed << QString::number(key, 16); };
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink, profile);
        m_dev->openDevices();
        m_fifos.open();
        drain();
        m_fifos.write(1, EV_KEY, quint16(code), 1);
        passes(*m_dev, 2);
        // Each repeat gets its own two passes, so it is handled before the next one is written.
        for (int i = 0; i < 3; ++i) {
            m_fifos.write(1, EV_KEY, quint16(code), 2);
            passes(*m_dev, 2);
        }
        m_fifos.write(1, EV_KEY, quint16(code), 0);
        passes(*m_dev, 3);
        QCOMPARE(drain(), expected);
        QCOMPARE(levels, pttLevels);
        QCOMPARE(pressed.join(' '), freshPresses);
    }

    // The worker's own actions of a held key step once: the mode keys, the
    // volume knob's function key and the older radio's tuning-step key.
    void heldKeysOwnActionsOnce_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");   // the mode, or the knob's function for 212
        // The press and five repeats make six records. If repeats acted too, CW and CWR would swap
        // six times and end at 4 again, so the 5 proves a single step.
        QTest::newRow("CW to CWR, not back") << 202 << 4 << 5;
        QTest::newRow("AM to SAM, no further") << 201 << 6 << 7;
        QTest::newRow("LSB to LSB-DIG, no further") << 203 << 0 << 1;
        // The knob has three functions, so six steps would lead back to 0, while the one wanted
        // leaves it at 1.
        QTest::newRow("knob function: squelch, not RF gain") << 212 << 0 << 1;
    }
    void heldKeysOwnActionsOnce()
    {
        QFETCH(int, code);
        QFETCH(int, before);
        QFETCH(int, after);
        // Key 212 changes the knob's function and not the mode, so its "before" is the fresh
        // device's own 0, checked below, and nothing is stored for it.
        if (code != 212)
            m_store->setMode(before);
        QCOMPARE(m_dev->knobFunction(), 0);
        m_fifos.write(2, EV_KEY, quint16(code), 1);
        passes(*m_dev, 1);
        for (int i = 0; i < 5; ++i) {
            m_fifos.write(2, EV_KEY, quint16(code), 2);
            passes(*m_dev, 1);
        }
        m_fifos.write(2, EV_KEY, quint16(code), 0);
        passes(*m_dev, 1);
        // The result is read from where the key keeps it: the device for the knob's function, the
        // store for the mode. Neither action posts an event.
        QCOMPARE(code == 212 ? m_dev->knobFunction() : m_store->mode(), after);
        QCOMPARE(drain(), QStringList());
    }

    // A key pressed in a mode outside its group enters the group at its first mode: 201 goes from
    // USB (2) to 6, 203 from CW (4) to 0. Inside the group it steps on and wraps round at the end,
    // as 9 to 6, 5 to 4 and 3 to 0 show.
    void modeKeys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("AM group from USB") << 201 << 2 << 6;
        QTest::newRow("AM to SAM") << 201 << 6 << 7;
        QTest::newRow("NFM to WFM") << 201 << 8 << 9;
        QTest::newRow("WFM back to AM") << 201 << 9 << 6;
        QTest::newRow("CW to CWR") << 202 << 4 << 5;
        QTest::newRow("CWR to CW") << 202 << 5 << 4;
        QTest::newRow("USB-DIG to LSB") << 203 << 3 << 0;
        QTest::newRow("LSB to LSB-DIG") << 203 << 0 << 1;
        QTest::newRow("SSB group from CW") << 203 << 4 << 0;
    }
    void modeKeys()
    {
        QFETCH(int, code);
        QFETCH(int, before);
        QFETCH(int, after);
        m_store->setMode(before);
        m_fifos.write(2, EV_KEY, quint16(code), 1);
        passes(*m_dev, 1);
        m_fifos.write(2, EV_KEY, quint16(code), 0);
        passes(*m_dev, 1);
        QCOMPARE(m_store->mode(), after);
        QCOMPARE(drain(), QStringList());
    }

    // Axis 0 passes the turn on with its sign, axes 2 and 3 reverse it: 2 on axis 2 becomes -2,
    // and -5 on axis 3 becomes 5. The number after "mod" tells the receiving window which control
    // was turned.
    void encoders_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second tuning control") << 0 << 3 << "wheel 3 mod 8000000";
        QTest::newRow("second tuning control down") << 0 << -1 << "wheel -1 mod 8000000";
        QTest::newRow("multi-function knob") << 2 << 2 << "wheel -2 mod 0";
        QTest::newRow("main tuning knob") << 3 << -5 << "wheel 5 mod 1";
        QTest::newRow("main tuning knob up") << 3 << 4 << "wheel -4 mod 1";
        // A corrupt record's lowest value has no negation: the turn is bounded.
        QTest::newRow("lowest value, reversed axis") << 3 << INT_MIN << "wheel 2147483647 mod 1";
        // The value is first bounded to -2147483647. The forward axis passes that on as it is, and
        // the reversed one in the row above turns it into 2147483647, which still fits an int.
        QTest::newRow("lowest value, forward axis") << 0 << INT_MIN << "wheel -2147483647 mod 8000000";
    }
    void encoders()
    {
        QFETCH(int, axis);
        QFETCH(int, value);
        QFETCH(QString, expected);
        m_fifos.write(3, EV_REL, quint16(axis), value);
        passes(*m_dev, 1);
        QCOMPARE(drain(), QStringList { expected });
    }

    // The presses of 212 and the mode together choose the parameter: squelch goes to sqlthr_fm in
    // modes 8 and 9 and to sqlthr in the other modes tried here. Results stay within 0 to 100.
    void volumeKnob_data()
    {
        QTest::addColumn<int>("function");   // presses of key 212
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("result");
        // One step per event, its direction against the turn.
        QTest::newRow("volume down") << 0 << 2 << "rxvol" << 50 << 2 << 49;
        // The size of the turn does not count, only its sign: -3 raises 50 to 51, not to 53.
        QTest::newRow("volume up") << 0 << 2 << "rxvol" << 50 << -3 << 51;
        QTest::newRow("volume ceiling") << 0 << 2 << "rxvol" << 100 << -1 << 100;
        QTest::newRow("squelch") << 1 << 2 << "sqlthr" << 10 << -1 << 11;
        QTest::newRow("squelch floor") << 1 << 0 << "sqlthr" << 0 << 5 << 0;
        QTest::newRow("FM squelch in WFM") << 1 << 9 << "sqlthr_fm" << 50 << 2 << 49;
        QTest::newRow("FM squelch in NFM") << 1 << 8 << "sqlthr_fm" << 50 << -1 << 51;
        QTest::newRow("RF gain") << 2 << 2 << "rfg" << 100 << 1 << 99;
        QTest::newRow("RF gain ceiling") << 2 << 2 << "rfg" << 100 << -5 << 100;
        // Only the sign is used, so the value that cannot be negated is an ordinary turn upwards:
        // 50 becomes 51.
        QTest::newRow("lowest value turns up one step") << 0 << 2 << "rxvol" << 50 << INT_MIN << 51;
        QTest::newRow("three presses return to volume") << 3 << 2 << "rxvol" << 50 << -1 << 51;
    }
    void volumeKnob()
    {
        QFETCH(int, function);
        QFETCH(int, mode);
        QFETCH(QString, item);
        QFETCH(int, start);
        QFETCH(int, value);
        QFETCH(int, result);
        m_store->setMode(mode);
        // All four parameters get a marker value that no row uses as a start or result. The one
        // under test is then overwritten, and a step that went to a wrong parameter shows as a
        // changed 42 at the end.
        for (const char* n : { "rxvol", "sqlthr", "sqlthr_fm", "rfg" })
            m_store->setParamItem("wparam", n, 42);
        m_store->setParamItem("wparam", item, start);
        // Each press is released again before the next, since a key held down steps the function
        // once.
        for (int i = 0; i < function; ++i) {
            m_fifos.write(4, EV_KEY, 212, 1);
            passes(*m_dev, 1);
            m_fifos.write(4, EV_KEY, 212, 0);
            passes(*m_dev, 1);
        }
        // Three presses go round the three functions: 3 % 3 = 0 is volume again.
        QCOMPARE(m_dev->knobFunction(), function % 3);
        m_fifos.write(4, EV_REL, 1, value);
        passes(*m_dev, 1);
        QCOMPARE(storeInt(*m_store, qPrintable(item)), result);
        for (const char* n : { "rxvol", "sqlthr", "sqlthr_fm", "rfg" })
            if (item != n)
                QCOMPARE(storeInt(*m_store, n), 42);
        QCOMPARE(drain(), QStringList());   // no wheel event
    }

    // A sequence of hand-microphone codes, each held a number of passes.
    void handMicrophone_data()
    {
        QTest::addColumn<QString>("sequence");   // "code:passes,..."
        QTest::addColumn<QStringList>("expected");
        // Codes are hex without a prefix, and 0 means that the key was let go. "E2:5,0:5" is code
        // 0xE2 for 5 passes, then 5 passes with no key.
        QTest::newRow("digit") << "E2:5,0:5" << QStringList { "key+ 2 '2'", "key- 2 '2'" };
        QTest::newRow("zero") << "22:5,0:5" << QStringList { "key+ 0 '0'", "key- 0 '0'" };
        QTest::newRow("up") << "84:5,0:5" << QStringList { "key+ 1000013 'HMIC-UP'", "key- 1000013 'HMIC-UP'" };
        QTest::newRow("F13 has no release") << "13:5,0:5" << QStringList { "key+ 100003c 'HMIC-F13'" };
        QTest::newRow("MC5 digit has no release") << "19:5,0:5" << QStringList { "key+ 4 'MC5-4'" };
        QTest::newRow("lock") << "C1:5,0:5" << QStringList { "key+ L^ 'HMIC-LOCK'", "key- L^ 'HMIC-LOCK'" };
        // The microphone sends just its current code, so no 0 comes between the two keys. The
        // change itself has to release key 2 before key 3 is pressed.
        QTest::newRow("direct change releases the old key first")
            << "E2:5,E4:5,0:5" << QStringList { "key+ 2 '2'", "key- 2 '2'", "key+ 3 '3'", "key- 3 '3'" };
        QTest::newRow("tune short is a click of 208")
            << "C2:500,0:5" << QStringList { "key+ T^ 'HMIC-TUNE'", "key- T^ 'HMIC-TUNE'", "click 208" };
        // The long press is reported while the key is still down, so it comes before the release.
        // The click in the row above can only follow the release, since until then the press might
        // still become long.
        QTest::newRow("tune long is a long press of 208")
            << "C2:1500,0:5" << QStringList { "key+ T^ 'HMIC-TUNE'", "long 208", "key- T^ 'HMIC-TUNE'" };
        QTest::newRow("X acts as 207") << "16:50,0:5"
                                       << QStringList { "key+ X^ 'HMIC-X'", "key- X^ 'HMIC-X'", "click 207" };
        // Straight from TUNE to X: 208 is let go, so no long press of 208
        // (an antenna-tuning run) follows while X is held.
        QTest::newRow("tune straight to X")
            << "C2:10,C4:1500,0:5"
            << QStringList { "key+ T^ 'HMIC-TUNE'", "key- T^ 'HMIC-TUNE'", "key+ X^ 'HMIC-X'", "click 208",
                             "long 207", "key- X^ 'HMIC-X'" };
        QTest::newRow("unknown code posts nothing") << "99:5,0:5" << QStringList {};
    }
    void handMicrophone()
    {
        QFETCH(QString, sequence);
        QFETCH(QStringList, expected);
        for (const QString& step : sequence.split(',')) {
            const QStringList p = step.split(':');
            // The code is told once and stays in force for the passes that follow; the device
            // keeps counting the hold without being told again.
            m_dev->slot_inputMessageReceiver("handle_key", p.at(0).toUInt(nullptr, 16));
            passes(*m_dev, p.at(1).toInt());
        }
        QCOMPARE(drain(), expected);
    }

    void handMicrophoneVolume()
    {
        m_store->setParamItem("wparam", "rxvol", 50);
        // 0x14 raises and 0x15 lowers the volume by one, once per press: 50 + 1 + 1 - 1 + 1 = 52.
        // The 0 between them lets go, so that the same code counts as a new press.
        for (quint32 code : { 0x14u, 0u, 0x14u, 0u, 0x15u, 0u, 0x14u, 0u })
        {
            m_dev->slot_inputMessageReceiver("handle_key", code);
            passes(*m_dev, 2);
        }
        QCOMPARE(storeInt(*m_store, "rxvol"), 52);
        QCOMPARE(drain(), QStringList());
    }

    // A release on one device and a knob step on another in the same pass:
    // both are handled, and the release still ends the press.
    void eventsOfTwoDevicesInOnePass()
    {
        m_fifos.write(0, EV_KEY, 221, 1);
        passes(*m_dev, 10);
        m_fifos.write(0, EV_KEY, 221, 0);
        m_fifos.write(3, EV_REL, 3, 1);
        // If the wheel record displaced the release, 221 would seem held through these 1500 passes
        // and come out as "long 221" instead of a click. The wheel is posted straight away, the
        // click by the detector afterwards, hence the order expected.
        passes(*m_dev, 1500);
        QCOMPARE(drain(), QStringList({ "wheel -1 mod 1", "click 221" }));
    }

    void powerKey_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("poweroff");
        QTest::newRow("short press saves only") << 2000 << false;
        QTest::newRow("long press powers off") << 3100 << true;
    }
    void powerKey()
    {
        QFETCH(int, held);
        QFETCH(bool, poweroff);
        const int logBefore = krtest::commandLog().size();
        // The value differs between the rows (2000 % 7 = 5 gives 22, 3100 % 7 = 6 gives 23), so a
        // number left in the database by the other row cannot pass for this one's write-back.
        m_store->setParamItem("wparam", "rxvol", 17 + held % 7);
        QSignalSpy off(m_dev, &VRadioInputDev::sig_PowerOff);
        // The transmitter is let go (sig_PowerOff) before the write-back, so
        // a slow write-back keeps nothing keyed, and before the command.
        int storedAtRelease = -1;
        int commandsAtRelease = -1;
        // The direct connection runs this inside the emission, so it sees the database and the
        // command log exactly as they stand when the transmitter is let go.
        connect(m_dev, &VRadioInputDev::sig_PowerOff, this, [&] {
            commandsAtRelease = krtest::commandLog().size() - logBefore;
            // Reads the database file through a connection of its own, so it finds what was
            // written back and not what the store holds in memory.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "atRelease");
            db.setDatabaseName(m_store->databasePath());
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT pv FROM wparam WHERE pname = 'rxvol'") && q.next())
                    storedAtRelease = q.value(0).toInt();
            }
        }, Qt::DirectConnection);
        m_dev->slot_inputMessageReceiver("power_key", 1);
        passes(*m_dev, held);
        m_dev->slot_inputMessageReceiver("power_key", 0);
        passes(*m_dev, 3);

        // Either way the parameters were written back.
        {
            // The block ends the life of the query and the database object before removeDatabase()
            // below, which Qt requires of a connection that is to be removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(m_store->databasePath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT pv FROM wparam WHERE pname = 'rxvol'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 17 + held % 7);
        }
        QSqlDatabase::removeDatabase("check");
        QSqlDatabase::removeDatabase("atRelease");

        // The log goes on growing across cases, so only the entries added since the start of this
        // one count.
        const QStringList log = krtest::commandLog().mid(logBefore);
        QCOMPARE(off.count(), poweroff ? 1 : 0);
        if (poweroff) {
            QVERIFY2(storedAtRelease != 17 + held % 7, "the settings were written back before the release");
            QCOMPARE(commandsAtRelease, 0);
        }
        if (poweroff) {
            // Everything is run as one command line: a single log entry holds both the stty and
            // the poweroff part.
            QCOMPARE(log.size(), 1);
            QVERIFY2(log.at(0).contains("stty") && log.at(0).contains("1152000") && log.at(0).contains("poweroff"),
                     qPrintable(log.at(0)));
        } else {
            QCOMPARE(log.size(), 0);
        }
    }

    // From the transmitter's release on, the power-off is marked (nothing
    // keys); it stays marked once the command ran, and a failed command lifts
    // the mark and says so.
    void powerKeyMarksThePowerOff_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("power-off command runs: stays marked") << false;
        QTest::newRow("power-off command fails: lifted and told") << true;
    }
    void powerKeyMarksThePowerOff()
    {
        QFETCH(bool, fails);
        const auto failing = krtest::FailingStandIn::onlyIf(fails, QStringLiteral("/bin/poweroff"));
        QVERIFY(!failing || failing->isLaid());
        QSignalSpy failed(&VPowerOffMark::instance(), &VPowerOffMark::failed);
        // Starts at -1 to tell "the signal never came" from "not marked" (0); a set mark is stored
        // as 1.
        int markedAtRelease = -1;
        connect(m_dev, &VRadioInputDev::sig_PowerOff, this, [&] { markedAtRelease = VPowerOffMark::isSet(); },
                Qt::DirectConnection);
        QVERIFY(!VPowerOffMark::isSet());
        const int logBefore = krtest::commandLog().size();
        m_dev->slot_inputMessageReceiver("power_key", 1);
        passes(*m_dev, 3100);
        m_dev->slot_inputMessageReceiver("power_key", 0);
        passes(*m_dev, 3);
        // The command is tried in both rows; they differ in how it ends. Where it succeeds the
        // mark is still set here, and cleanup() lifts it for the next case.
        QVERIFY(krtest::commandLog().mid(logBefore).join('\n').contains("poweroff"));
        QCOMPARE(markedAtRelease, 1);
        QCOMPARE(VPowerOffMark::isSet(), !fails);
        QCOMPARE(failed.count(), fails ? 1 : 0);
    }

    // A press made during a power-off keys nothing, even when the power-off
    // then fails: the worker's own sequence and the model's (it reads no key
    // while they run), and one run by another thread (the clock's power
    // fail or low battery) while the worker reads on. Letting go of a key
    // pressed before still acts; a fresh press after the failure keys.
    // Steps: "k195+" / "k195-" / "k195r" a key's press, release, repeat;
    // "hC2" a hand-microphone code (h0: let go); "p50" passes.
    void pressDuringPowerOffNeverKeys_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("before");   // before the power-off began
        QTest::addColumn<QString>("during");   // made while it ran
        QTest::addColumn<QString>("after");    // after the failure was told
        QTest::addColumn<QStringList>("levels");   // the PTT's level after the power-off began
        QTest::addColumn<QStringList>("posted");
        const QStringList none;
        // Each of the four ways gets the same six rows. Expected levels and records are the same
        // for all of them, because a press during the power-off must be dropped whichever code
        // runs it.
        for (const char* how :
             { "the worker's sequence", "the model's power hold", "another thread's", "one handed to the worker" }) {
            QTest::addRow("%s: a PTT click (TOGGLE's toggle)", how) << how << "" << "k195+,k195-" << "" << none << none;
            QTest::addRow("%s: PTT held past the failure", how)
                << how << "" << "k195+,k195r" << "p50,k195r,k195-" << none << none;
            // Only "off" is expected: the "on" belongs to the time before the power-off and is
            // cleared from the levels. The posted records are not cleared there, so the early
            // press is still among them.
            QTest::addRow("%s: PTT held before, let go", how)
                << how << "k195+" << "k195-" << "" << QStringList { "off" }
                << QStringList { "key+ 1020005 'BIULT-IN'", "key- 1020005 'BIULT-IN'" };
            QTest::addRow("%s: tuner key held long", how) << how << "" << "k208+" << "p1500,k208-" << none << none;
            QTest::addRow("%s: hand microphone's tune held", how)
                << how << "" << "hC2" << "p1500,h0" << none << none;
            QTest::addRow("%s: hand microphone's key held before, let go", how)
                << how << "hE2" << "h0" << "" << none << QStringList { "key+ 2 '2'", "key- 2 '2'" };
        }
    }
    void pressDuringPowerOffNeverKeys()
    {
        QFETCH(QString, how);
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(QString, after);
        QFETCH(QStringList, levels);
        QFETCH(QStringList, posted);
        const bool ownSequence = how == QLatin1String("the worker's sequence");
        // Only here does the device go on reading during the power-off, so each step is followed
        // by passes while the mark stands. In the other ways the records wait in the FIFO and are
        // read after the failure, when the mark is already lifted, and must still be dropped.
        bool readAtOnce = how == QLatin1String("another thread's");
        // Kept apart because readAtOnce is switched off for the later steps, while the way of
        // powering off stays the same.
        const bool otherThread = readAtOnce;
        // The clock tick's: marked in its thread, run in the worker's.
        const bool handed = how == QLatin1String("one handed to the worker");
        // Only the worker's own sequence runs the command: it fails.
        const auto failing = krtest::FailingStandIn::onlyIf(ownSequence, QStringLiteral("/bin/poweroff"));
        QVERIFY(!failing || failing->isLaid());
        // Carries out a comma-separated list of steps. Empty parts are skipped, so an empty
        // "before" joined with ",p5" is just five passes.
        auto steps = [&](const QString& list) {
            for (const QString& step : list.split(',', Qt::SkipEmptyParts)) {
                if (step.startsWith('p')) {
                    passes(*m_dev, step.mid(1).toInt());
                } else if (step.startsWith('h')) {
                    m_dev->slot_inputMessageReceiver("handle_key", step.mid(1).toUInt(nullptr, 16));
                    if (readAtOnce)
                        passes(*m_dev, 2);
                } else {
                    // The last character is the action and what lies between is the code: "k195r"
                    // gives 'r', so value 2, and mid(1, 3) = "195".
                    const QChar v = step.at(step.size() - 1);
                    m_fifos.write(0, EV_KEY, quint16(step.mid(1, step.size() - 2).toUInt()),
                                  v == '+' ? 1 : v == 'r' ? 2 : 0);
                    if (readAtOnce)
                        passes(*m_dev, 2);   // while the mark stands
                }
            }
        };
        QStringList seenLevels;
        VRadioInputProfile profile = VRadioInputProfile::standard();
        profile.builtinPtt = [&](bool on) { seenLevels << (on ? "on" : "off"); };
        if (!ownSequence && !otherThread && !handed) {
            // Takes the place of the device's own power-off sequence, so no command is run and the
            // failure is told here. The steps run from inside the device's call, which is why no
            // "during" list holds a "p" step.
            profile.powerHold = [&] {
                steps(during);
                VPowerOffMark::fail(QStringLiteral("test"));
            };
        }
        // The FIFOs and their write ends stay open while the device is exchanged, so the new one
        // opens the same nodes and m_fifos needs no second open().
        m_dev->closeDevices();
        delete m_dev;
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink, profile);
        m_dev->openDevices();
        if (ownSequence)
            connect(m_dev, &VRadioInputDev::sig_PowerOff, this, [&] { steps(during); }, Qt::DirectConnection);
        QSignalSpy failed(&VPowerOffMark::instance(), &VPowerOffMark::failed);

        steps(before + ",p5");
        // Only changes of the level from the power-off on are compared.
        seenLevels.clear();
        if (otherThread) {
            VPowerOffMark::set();
            steps(during);
            VPowerOffMark::fail(QStringLiteral("test"));
        } else if (handed) {
            VPowerOffMark::set();
            // Hands over the work and returns; it is carried out in the pass below. The mark has
            // been set before that, so the time until the worker gets to it is covered too.
            m_dev->runPowerOff([&] {
                steps(during);
                VPowerOffMark::fail(QStringLiteral("test"));
            });
            passes(*m_dev, 1);
        } else {
            m_dev->slot_inputMessageReceiver("power_key", 1);
            // 3100 passes exceed the power key's limit of 3000, so this is a long press and starts
            // the power-off.
            passes(*m_dev, 3100);
            m_dev->slot_inputMessageReceiver("power_key", 0);
        }
        // Both are checked before the later steps: those have to run after the failure, with the
        // mark lifted, to show that a dropped press does not come back to life.
        QCOMPARE(failed.count(), 1);
        QVERIFY(!VPowerOffMark::isSet());
        readAtOnce = false;
        steps(after + ",p5");
        QCOMPARE(seenLevels, levels);
        QCOMPARE(drain(), posted);

        // A fresh press keys and its release lets go.
        seenLevels.clear();
        // Shows that dropping the earlier press has left nothing blocked: the same key works again
        // after a new press.
        steps(QStringLiteral("k195+,p5,k195-,p5"));
        QCOMPARE(seenLevels, QStringList({ "on", "off" }));
        QCOMPARE(drain(), QStringList({ "key+ 1020005 'BIULT-IN'", "key- 1020005 'BIULT-IN'" }));
    }

    // The loop in its own thread, as the main window runs it.
    void loopInThreadPostsAndStops()
    {
        // The loop needs a device that lives in its own thread, so the one stepped by hand is
        // removed first and cannot take records from the same FIFOs.
        cleanup();
        m_fifos.create();
        QThread thread;
        auto* dev = new VRadioInputDev(nullptr, m_store, m_sink);
        dev->moveToThread(&thread);
        connect(&thread, &QThread::started, dev, &VRadioInputDev::start);
        // The device belongs to the other thread, so it is deleted there when that thread finishes
        // and not by this test.
        connect(&thread, &QThread::finished, dev, &QObject::deleteLater);
        thread.start();
        // The write ends open once the loop has opened the read ends.
        QVERIFY(krtest::waitFor([&] {
            // The open fails until the loop holds the read end, so it serves as a probe and is
            // retried. The descriptor is closed at once; m_fifos opens the lasting ones.
            int fd = ::open(node(4).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        }));
        m_fifos.open();
        m_fifos.write(4, EV_KEY, 205, 1);
        m_fifos.write(4, EV_KEY, 205, 0);
        // The records come from the other thread, so both the press and the release are waited for
        // before the list is taken.
        QVERIFY(krtest::waitFor([&] { return m_sink->size() >= 2; }));
        QCOMPARE(drain(), QStringList({ "key+ 1000031 ''", "key- 1000031 ''" }));
        // Called directly from this thread, since the worker is busy in its loop and would not get
        // to a queued call. The loop has to end before the thread can act on quit(), and the
        // limited wait turns a loop that hangs into a failure.
        dev->stop();
        thread.quit();
        QVERIFY(thread.wait(10000));
        m_fifos.close();
        // Keep cleanup() happy.
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink);
    }

    // No device node at all: the loop still stops at once when asked.
    void stopsWithoutDevices()
    {
        cleanup();
        // init() has made the nodes, so they are removed again for the device to find none.
        for (int i = 0; i < 5; ++i)
            ::unlink(node(i).toLocal8Bit().constData());
        QThread thread;
        auto* dev = new VRadioInputDev(nullptr, m_store, m_sink);
        dev->moveToThread(&thread);
        connect(&thread, &QThread::started, dev, &VRadioInputDev::start);
        connect(&thread, &QThread::finished, dev, &QObject::deleteLater);
        thread.start();
        // Gives the loop time to start and find nothing to open, so that stop() meets a running
        // loop.
        QTest::qWait(200);
        // The hand microphone still works without devices.
        dev->slot_inputMessageReceiver("handle_key", 0xE2u);
        QVERIFY(krtest::waitFor([&] { return m_sink->size() > 0; }));
        // The stop follows straight after letting go, so the release may or may not still be
        // posted. The drain() at the end therefore discards the records without comparing them.
        dev->slot_inputMessageReceiver("handle_key", 0u);
        dev->stop();
        thread.quit();
        QVERIFY(thread.wait(10000));
        drain();
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink);
    }
};

KR_TEST_MAIN_CORE(TestVRadioInputDev)
#include "tst_vradioinputdev.moc"
