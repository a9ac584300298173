// The input worker on the older panel's profile, fed through the simulated
// older board's input FIFOs (and, for the hand microphone, its frames). The
// worker tests step the passes themselves; the record's own worker thread is
// checked once end to end.
#include "../../sim/simharness.h"
#include "krtest.h"
#include "kr530input.h"
#include "recordinginputsink.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradio.h"
#include "vi2cbus.h"
#include "vradioinputdev.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace kr530;

// Steps an input worker by hand against one simulated board and checks what comes out. A case
// sends the board a command, runs enough passes for the worker to read it, then compares the
// strings the recording sink took, a parameter in the store or a level in the radio record. Time
// is counted in passes: the tables treat 500 passes as half a second. The sink is shared by the
// whole class, while the record and its worker are built anew for each data row, so the worker
// must be released before the record whose store it uses.
class TestKr530Input : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, but init and cleanup around each row of a data table. A held
    // key or a chosen knob function in the worker therefore does not carry over from one row to
    // the next.
    void initTestCase();
    void init();
    void cleanup();

    void keyTable_data();
    void keyTable();
    void powerKey_data();
    void powerKey();
    void powerReleaseBesideAKnobTurnIsAClick();
    void directKeys_data();
    void directKeys();
    void modeKeys_data();
    void modeKeys();
    void tuningStepKeyInVfoModeOnly();
    void tuningStepKeyHeldStepsOnce();
    void builtinPttHeldStaysKeyed();
    void knobs_data();
    void knobs();
    void handMicrophone_data();
    void handMicrophone();
    void handMicrophoneKeys_data();
    void handMicrophoneKeys();

    void recordRunsItsWorkerFromCreateToDestroy();

private:
    // A failed QCOMPARE returns from this helper only. The calling case is marked as failed but
    // runs on, so later checks may fail as a consequence. The reply must be exactly OK; a command
    // that answers more than that has to go through m_sim directly.
    void sim(const QString& line) { QCOMPARE(m_sim.command(line), QStringLiteral("OK")); }
    // The passes run one after another in the calling thread, so a case can look at the sink and
    // the store as soon as this returns. Hold times depend on n alone and not on the wall clock.
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            m_dev->runPass();
    }
    VParamAdmin& store() { return *m_radio->paramAdmin; }
    // Masks the one flag out of the word, so other bits set there do not affect the answer.
    bool powerOffBit() const
    {
        return (m_radio->regs.word[vradio_regs_t::Flags].load() & vradio_regs_t::FlagPowerOff) != 0;
    }
    int wparam(const char* name)
    {
        return store().paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
    }

    SimHarness m_sim;
    // One sink for all cases: the worker holds a share of it, and so can a record created with it.
    // It outlives both, which is why init has to empty it.
    const std::shared_ptr<krtest::RecordingInputSink> m_sink = std::make_shared<krtest::RecordingInputSink>();
    // Owned by the fixture through vradio_create and vradio_destroy. It is null between cleanup
    // and the next init.
    vradio_t* m_radio = nullptr;
    std::unique_ptr<VRadioInputDev> m_dev;
};

void TestKr530Input::initTestCase()
{
    // Frames only where a test asks for them.
    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530"), QStringLiteral("--period"),
                         QStringLiteral("60000")}));
}

void TestKr530Input::init()
{
    // The last case shortens the period and may end early on a failed check, so the long one is
    // set again here before anything is read.
    m_sim.command(QStringLiteral("period 60000"));
    // The last argument is false, so that the fixture's own worker below is the one being stepped.
    // The end-to-end case passes true and then finds a worker and a thread in the record.
    m_radio = vradio_create("/dev/i2c-0", 0x72, nullptr, false);
    m_dev.reset(new VRadioInputDev(nullptr, m_radio->paramAdmin, m_sink, vradio_input_profile()));
    m_dev->openDevices();
    // Whatever an earlier test left in the FIFOs.
    passes(50);
    // The passes above only move leftovers from the FIFOs into the sink; this discards them. In
    // the other order they would show up as the first events of the case.
    m_sink->take();
}

void TestKr530Input::cleanup()
{
    // A case that runs a record of its own has let the fixture's go.
    if (m_dev) {
        // The worker was given the record's paramAdmin, so it is closed and deleted before
        // vradio_destroy takes the record away.
        m_dev->closeDevices();
        m_dev.reset();
    }
    // Tested for null because the end-to-end case calls cleanup itself, and Qt Test calls it again
    // afterwards.
    if (m_radio) {
        vradio_destroy(m_radio);
        m_radio = nullptr;
    }
    VPowerOffMark::lift();   // the radio would be off; the next case goes on
}

// In the expected strings "key+" is a press, "key-" a release and "key*" an auto-repeat. The key
// follows, as a character or as its Qt code in hex, with "^" for Ctrl, then its text in quotes.
// "click" and "long" carry the panel's key code instead. The rows place the limit for a long press
// between 900 and 1100 passes: 209 held for 900 is still a click, 216 held for 1100 is long.
void TestKr530Input::keyTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("held");   // passes between press and release
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("213 half a second: a click") << 213 << 500 << QStringList{"click 213"};
    QTest::newRow("213 two seconds: one long press, nothing on release") << 213 << 2000 << QStringList{"long 213"};
    QTest::newRow("207 click") << 207 << 20 << QStringList{"click 207"};
    QTest::newRow("214 long") << 214 << 1200 << QStringList{"long 214"};
    QTest::newRow("208 click") << 208 << 20 << QStringList{"click 208"};
    QTest::newRow("216 long") << 216 << 1100 << QStringList{"long 216"};
    QTest::newRow("209 click") << 209 << 900 << QStringList{"click 209"};
    QTest::newRow("192 is Ctrl+1") << 192 << 10 << QStringList{"key+ 1^ '^1'"};
    QTest::newRow("198 is Ctrl+2") << 198 << 10 << QStringList{"key+ 2^ '^2'"};
    QTest::newRow("193 is Ctrl+3") << 193 << 10 << QStringList{"key+ 3^ '^3'"};
    QTest::newRow("199 is Ctrl+4") << 199 << 10 << QStringList{"key+ 4^ '^4'"};
    QTest::newRow("194 is Ctrl+5") << 194 << 10 << QStringList{"key+ 5^ '^5'"};
    QTest::newRow("200 is Ctrl+6") << 200 << 10 << QStringList{"key+ 6^ '^6'"};
    QTest::newRow("a menu key held") << 193 << 1500 << QStringList{"long 193"};
    QTest::newRow("a newer panel's key is no key here") << 221 << 1500 << QStringList{};
}

// A long press is posted during the hold, a click only once the key is released. The whole list is
// compared, so a release that posted something after a long press would fail the row.
void TestKr530Input::keyTable()
{
    QFETCH(int, code);
    QFETCH(int, held);
    QFETCH(QStringList, expected);
    sim(QStringLiteral("key press %1").arg(code));
    passes(held);
    sim(QStringLiteral("key release %1").arg(code));
    passes(5);
    QCOMPARE(m_sink->take(), expected);
}

// The rows lie on either side of the three-second hold: 2000 passes must leave the radio on, 3100
// must switch it off.
void TestKr530Input::powerKey_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("off");
    QTest::newRow("short press: written back only") << 2000 << false;
    QTest::newRow("three seconds: written back, power-off bit, poweroff") << 3100 << true;
}

void TestKr530Input::powerKey()
{
    QFETCH(int, held);
    QFETCH(bool, off);
    const int value = 20 + held % 11;
    store().setParamItem(QStringLiteral("wparam"), QStringLiteral("rxvol"), value);
    // The command log runs on across cases, so its length is noted here and only the entries after
    // it are judged.
    const int logBefore = krtest::commandLog().size();
    sim(QStringLiteral("key press 116"));
    passes(held);
    sim(QStringLiteral("key release 116"));
    passes(5);

    // Written back on either way, readable through a connection of its own.
    {
        // A second, named connection reads the database file itself. Asking the store would also
        // succeed if the value were held in memory only.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(store().databasePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT pv FROM wparam WHERE pname = 'rxvol'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), value);
    }
    // Qt wants no QSqlDatabase or QSqlQuery object left on a connection that is removed. The block
    // above ends the life of both first.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    const QStringList commands = krtest::commandLog().mid(logBefore);
    if (!off) {
        QVERIFY2(commands.isEmpty(), qPrintable(commands.join('|')));
        QVERIFY(!powerOffBit());
        return;
    }
    // The pass that saw the hold ran the whole sequence: the bit had its
    // second to reach the board before the command.
    QCOMPARE(commands.size(), 1);
    // Exactly one command is expected, although about a hundred passes and the release still
    // follow the three-second mark: the sequence must not start again while the key stays down.
    QVERIFY2(commands.at(0).contains(QLatin1String("poweroff")) && !commands.at(0).contains(QLatin1String("stty")),
             qPrintable(commands.at(0)));
    QVERIFY(powerOffBit());
    // The record's bit is there at once, but the board's view of it is polled, since it has to
    // travel to the simulator first.
    QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get poweroff")) == QLatin1String("1"); }));
    QCOMPARE(m_sink->take(), QStringList());
}

// Guards against a release being lost when another device has input in the same pass. The key is
// down for 100 passes, then 3500 more follow. A worker that missed the release would count about
// 3600 passes, go beyond three seconds and log a poweroff command.
void TestKr530Input::powerReleaseBesideAKnobTurnIsAClick()
{
    const int logBefore = krtest::commandLog().size();
    sim(QStringLiteral("key press 116"));
    passes(100);
    // Both land in the same pass: the release on event0, the knob on event3.
    sim(QStringLiteral("key release 116"));
    sim(QStringLiteral("encoder 2 1"));
    passes(3500);
    QCOMPARE(m_sink->take(), QStringList{QStringLiteral("wheel 1 mod 0")});
    QCOMPARE(krtest::commandLog().mid(logBefore), QStringList());
    QVERIFY(!powerOffBit());
}

// These keys are handed on as they come, without waiting to tell a click from a long press. Each
// row sends a single command, so the F5 row expects its release to be posted although no press
// came before it.
void TestKr530Input::directKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("F1 press") << "key press 204" << QStringList{"key+ 1000030 ''"};
    QTest::newRow("F5 release") << "key release 211" << QStringList{"key- 1000034 ''"};
    QTest::newRow("F2 auto-repeat: a press marked repeated") << "key repeat 205" << QStringList{"key* 1000031 ''"};
    QTest::newRow("ENTER") << "key press 218" << QStringList{"key+ 1000005 'ENTER'"};
    QTest::newRow("ENTER auto-repeat") << "key repeat 218" << QStringList{"key* 1000005 'ENTER'"};
    QTest::newRow("BAND-UP auto-repeat") << "key repeat 197" << QStringList{"key* 1000016 'BAND-UP'"};
    QTest::newRow("BAND-DOWN, nothing on release") << "key release 196" << QStringList{};
    QTest::newRow("built-in PTT auto-repeat") << "key repeat 195" << QStringList{"key* 1020005 'BIULT-IN'"};
}

void TestKr530Input::directKeys()
{
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    sim(command);
    passes(3);
    QCOMPARE(m_sink->take(), expected);
}

// The mode numbers can be read from the row names: 0 is LSB, 2 USB, 3 USB-DIG, 4 CW, 5 CWR, 6 AM
// and 7 NFM. Key 201 swaps 6 and 7, and from a mode outside that pair it goes to 6. In the same
// way 203 goes to 0 from outside its own pair.
void TestKr530Input::modeKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("AM to NFM") << "key press 201" << 6 << 7;
    QTest::newRow("NFM to AM") << "key press 201" << 7 << 6;
    QTest::newRow("USB to AM") << "key press 201" << 2 << 6;
    QTest::newRow("CW to CWR") << "key press 202" << 4 << 5;
    QTest::newRow("AM to LSB") << "key press 203" << 6 << 0;
    QTest::newRow("USB-DIG to LSB") << "key press 203" << 3 << 0;
    // A held mode key steps once: AM and NFM would swap at the repeat rate.
    QTest::newRow("auto-repeat steps no further") << "key repeat 203" << 1 << 1;
    QTest::newRow("auto-repeat of AM / NFM") << "key repeat 201" << 6 << 6;
    QTest::newRow("release: nothing") << "key release 203" << 1 << 1;
}

// A mode key acts on the store alone, so the sink must stay empty in all rows, including those
// where the mode does change.
void TestKr530Input::modeKeys()
{
    QFETCH(QString, command);
    QFETCH(int, before);
    QFETCH(int, after);
    store().setMode(before);
    sim(command);
    passes(3);
    QCOMPARE(store().mode(), after);
    QCOMPARE(m_sink->take(), QStringList());
}

// With vm at 0 a press changes ts and the release leaves it alone; with vm at 1 the press changes
// nothing. Only the fact of a change is checked, not which step follows 2.
void TestKr530Input::tuningStepKeyInVfoModeOnly()
{
    const QString w = QStringLiteral("wparam");
    const QString ts = QStringLiteral("ts");
    store().setParamItem(w, QStringLiteral("vm"), 0);
    store().setParamItem(w, ts, 2);
    sim(QStringLiteral("key press 215"));
    passes(3);
    QVERIFY(wparam("ts") != 2);
    // The value reached is kept as the reference for the rest of the case, so the test does not
    // depend on the order of the steps.
    const int stepped = wparam("ts");
    sim(QStringLiteral("key release 215"));
    passes(3);
    QCOMPARE(wparam("ts"), stepped);

    store().setParamItem(w, QStringLiteral("vm"), 1);
    sim(QStringLiteral("key press 215"));
    passes(3);
    QCOMPARE(wparam("ts"), stepped);
    store().setParamItem(w, QStringLiteral("vm"), 0);
}

void TestKr530Input::tuningStepKeyHeldStepsOnce()
{
    const QString w = QStringLiteral("wparam");
    store().setParamItem(w, QStringLiteral("vm"), 0);
    store().setParamItem(w, QStringLiteral("ts"), 1);
    sim(QStringLiteral("key press 215"));
    passes(3);
    const int stepped = wparam("ts");
    QVERIFY(stepped != 1);
    // The value is compared after each repeat and not just at the end, because a series of
    // unwanted steps could come round to the same value.
    for (int i = 0; i < 4; ++i) {
        sim(QStringLiteral("key repeat 215"));
        passes(3);
        QCOMPARE(wparam("ts"), stepped);
    }
    sim(QStringLiteral("key release 215"));
    passes(3);
    QCOMPARE(wparam("ts"), stepped);
}

// The older radio's built-in PTT is a level its board toggles: the key's
// repeats keep it on, its release turns it off.
void TestKr530Input::builtinPttHeldStaysKeyed()
{
    sim(QStringLiteral("key press 195"));
    passes(3);
    QCOMPARE(int(m_radio->builtinPtt.load()), 1);
    // The level is read after each repeat. If every repeat toggled it, thirty of them would bring
    // it back to on, and a single check after the loop would notice nothing.
    for (int i = 0; i < 30; ++i) {
        sim(QStringLiteral("key repeat 195"));
        passes(3);
        QVERIFY2(m_radio->builtinPtt.load() == 1, qPrintable(QStringLiteral("off after repeat %1").arg(i + 1)));
    }
    sim(QStringLiteral("key release 195"));
    passes(3);
    QCOMPARE(int(m_radio->builtinPtt.load()), 0);
    const QStringList seen = m_sink->take();
    // One press, thirty repeats and one release make 32 events. The repeats reach the sink as
    // well, even though they leave the level unchanged.
    QCOMPARE(seen.size(), 32);
    QCOMPARE(seen.count(QStringLiteral("key* 1020005 'BIULT-IN'")), 30);
}

// Encoder 0 is the tuning knob: its delta has the opposite sign to the turn and carries mod
// 8000000, Qt's Alt modifier. A turn of -2 gives two wheel events of 1, not one of 2. Encoder 1
// changes a stored item chosen with key 212 and posts nothing to the sink.
void TestKr530Input::knobs_data()
{
    QTest::addColumn<int>("functionPresses");   // of key 212
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("item");          // empty: a wheel event
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("tuning knob up: delta against the turn, Alt") << 0 << "encoder 0 1" << ""
                                                                 << QStringList{"wheel -1 mod 8000000"};
    QTest::newRow("tuning knob down") << 0 << "encoder 0 -2" << ""
                                      << QStringList{"wheel 1 mod 8000000", "wheel 1 mod 8000000"};
    QTest::newRow("multi-function knob: delta with the turn") << 0 << "encoder 2 1" << ""
                                                              << QStringList{"wheel 1 mod 0"};
    QTest::newRow("no fourth knob here") << 0 << "encoder 3 1" << "" << QStringList{};
    QTest::newRow("volume") << 0 << "encoder 1 2" << "rxvol" << QStringList{};
    QTest::newRow("squelch") << 1 << "encoder 1 2" << "sqlthr" << QStringList{};
    QTest::newRow("RF gain") << 2 << "encoder 1 2" << "rfg" << QStringList{};
    QTest::newRow("three presses: volume again") << 3 << "encoder 1 2" << "rxvol" << QStringList{};
}

void TestKr530Input::knobs()
{
    QFETCH(int, functionPresses);
    QFETCH(QString, command);
    QFETCH(QString, item);
    QFETCH(QStringList, expected);
    for (int i = 0; i < functionPresses; ++i) {
        sim(QStringLiteral("key press 212"));
        sim(QStringLiteral("key release 212"));
        passes(5);
    }
    // The function goes round through three values, beginning at 0 in the new worker: one press
    // gives 1, two give 2, and three lead back to 0.
    QCOMPARE(m_dev->knobFunction(), functionPresses % 3);
    const QString w = QStringLiteral("wparam");
    // All three items start from the same value, so the loop at the end can show that the turn
    // changed the selected one and left the other two at 30.
    for (const char* n : {"rxvol", "sqlthr", "rfg"})
        store().setParamItem(w, QString::fromLatin1(n), 30);
    sim(command);
    passes(6);
    QCOMPARE(m_sink->take(), expected);
    for (const char* n : {"rxvol", "sqlthr", "rfg"}) {
        // The step size comes from the store's item, so the expectation follows each item's own
        // step. With a step of 1, the two events take 30 to 28. In the wheel rows item is empty,
        // matches no name, and all three must still read 30.
        const vnnamespace::vparam_item_t it = store().paramItem(w, QString::fromLatin1(n));
        // +2 is one step down per event (each encoder step is one event).
        const int want = item == QLatin1String(n) ? 30 - 2 * it.step.toInt() : 30;
        QCOMPARE(it.value.toInt(), want);
    }
}

// Codes are in hex, and 0 means that no key is down. For TUNE the order of events matters: the
// long press of 209 is posted while the key is held, so before "key-", whereas the click can only
// follow the release.
void TestKr530Input::handMicrophone_data()
{
    QTest::addColumn<QString>("sequence");   // "code:passes,..."
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("4 press and release") << "61:5,0:5" << QStringList{"key+ 4 '4'", "key- 4 '4'"};
    QTest::newRow("1 straight to 2 lets 1 go first")
        << "E1:5,E2:5,0:5" << QStringList{"key+ 1 '1'", "key- 1 '1'", "key+ 2 '2'", "key- 2 '2'"};
    QTest::newRow("dot") << "21:5,0:5" << QStringList{"key+ . '.'", "key- . '.'"};
    QTest::newRow("ENTER") << "28:5,0:5"
                           << QStringList{"key+ 1000005 'HMIC-Enter'", "key- 1000005 'HMIC-Enter'"};
    QTest::newRow("TUNE held a second is a long press of 209")
        << "C2:1100,0:5" << QStringList{"key+ T^ 'HMIC-TUNE'", "long 209", "key- T^ 'HMIC-TUNE'"};
    QTest::newRow("TUNE tapped is a click of 209")
        << "C2:50,0:5" << QStringList{"key+ T^ 'HMIC-TUNE'", "key- T^ 'HMIC-TUNE'", "click 209"};
    QTest::newRow("X is a click of 207") << "C4:50,0:5"
                                         << QStringList{"key+ X^ 'HMIC-X'", "key- X^ 'HMIC-X'", "click 207"};
    QTest::newRow("newer microphone codes are unknown") << "16:5,13:5,14:5,0:5" << QStringList{};
}

// Codes go straight into the worker's slot, without passing through board frames. The volume is
// read before and after because a microphone key, known or unknown, must not move it.
void TestKr530Input::handMicrophone()
{
    QFETCH(QString, sequence);
    QFETCH(QStringList, expected);
    const int volume = wparam("rxvol");
    for (const QString& step : sequence.split(QLatin1Char(','))) {
        const QStringList p = step.split(QLatin1Char(':'));
        m_dev->slot_inputMessageReceiver(QStringLiteral("handle_key"), p.at(0).toUInt(nullptr, 16));
        passes(p.at(1).toInt());
    }
    QCOMPARE(m_sink->take(), expected);
    QCOMPARE(wparam("rxvol"), volume);
}

// The older microphone's whole code table, written out here so that no
// change to another model's table reaches it unnoticed: each code pressed
// and let go posts the press and the release of its key, with its text and
// modifier; TUNE and X also act as the front-panel keys 209 and 207.
void TestKr530Input::handMicrophoneKeys_data()
{
    // The key column holds Qt key codes; those below 0x100 are plain characters, such as 0x54 for
    // T. frontKey is the panel key whose click is expected in addition.
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("frontKey");   // 0: none
    const struct
    {
        uint code;
        int key;
        const char* text;
        bool ctrl;
        int frontKey;
    } rows[] = {
        {0x22, 0x30, "0", false, 0},
        {0xE1, 0x31, "1", false, 0},
        {0xE2, 0x32, "2", false, 0},
        {0xE4, 0x33, "3", false, 0},
        {0x61, 0x34, "4", false, 0},
        {0x62, 0x35, "5", false, 0},
        {0x64, 0x36, "6", false, 0},
        {0xA1, 0x37, "7", false, 0},
        {0xA2, 0x38, "8", false, 0},
        {0xA4, 0x39, "9", false, 0},
        {0x21, 0x2E, ".", false, 0},
        {0x84, 0x01000013, "HMIC-UP", false, 0},
        {0x04, 0x01000015, "HMIC-DOWN", false, 0},
        {0x48, 0x0100003A, "HMIC-F11", false, 0},
        {0x44, 0x0100003B, "HMIC-F12", false, 0},
        {0x24, 0x01000003, "HMIC-BACKSPACE", false, 0},
        {0x28, 0x01000005, "HMIC-Enter", false, 0},
        {0xC1, 0x4C, "HMIC-LOCK", true, 0},
        {0xC2, 0x54, "HMIC-TUNE", true, 209},
        {0xC4, 0x58, "HMIC-X", true, 207},
        {0x81, 0x56, "HMIC-V", true, 0},
        {0x82, 0x57, "HMIC-W", true, 0},
        {0xE8, 0x4D, "HMIC-M", true, 0},
        {0x68, 0x46, "HMIC-F", true, 0},
        {0xA8, 0x47, "HMIC-G", true, 0},
    };
    for (const auto& r : rows)
        QTest::addRow("%02X %s", r.code, r.text) << r.code << r.key << QString::fromLatin1(r.text) << r.ctrl
                                                 << r.frontKey;
}

void TestKr530Input::handMicrophoneKeys()
{
    QFETCH(uint, code);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, ctrl);
    QFETCH(int, frontKey);
    // The table above can only show that its own 25 codes work. The size check fails if the
    // profile gains a code that has no row here.
    QCOMPARE(kr530::inputProfile().handKeys.size(), 25);   // no code more, none less

    m_dev->slot_inputMessageReceiver(QStringLiteral("handle_key"), code);
    passes(5);
    m_dev->slot_inputMessageReceiver(QStringLiteral("handle_key"), 0);
    passes(5);

    // Builds the key's name the way the sink writes it: 0x54 with Ctrl becomes "T^", while
    // 0x01000013 becomes "1000013", in hex without leading zeros.
    QString name = key < 0x100 ? QString(QChar(key)) : QString::number(key, 16);
    if (ctrl)
        name += QLatin1Char('^');
    QStringList expected{QStringLiteral("key+ %1 '%2'").arg(name, text), QStringLiteral("key- %1 '%2'").arg(name, text)};
    // Five passes are far too short for a long press, so TUNE and X end in a click, which is
    // posted after the release of the microphone key.
    if (frontKey != 0)
        expected << QStringLiteral("click %1").arg(frontKey);
    QCOMPARE(m_sink->take(), expected);
}

// The record's own worker: keys from the FIFOs, the microphone from the
// frames, the built-in PTT level into the record; it stops with the record.
void TestKr530Input::recordRunsItsWorkerFromCreateToDestroy()
{
    // Lets go of the fixture's worker and record first, so that the record created next has the
    // simulated board's input to itself.
    cleanup();
    vradio_t* r = vradio_create("/dev/i2c-0", 0x72, nullptr, true, m_sink);
    // However the case ends, the record's worker stops with it.
    auto destroy = qScopeGuard([&r] {
        if (r)
            vradio_destroy(r);
    });
    QVERIFY(r->inputDev.load() && r->inputThread);
    // Keys sent before the worker holds the nodes are dropped.
    QVERIFY(m_sim.waitInputHeld());
    sim(QStringLiteral("key click 205 50"));
    QStringList seen;
    // The worker now runs in its own thread, so press and release may turn up in different polls.
    // Each take is added to seen until both are there.
    QVERIFY(krtest::waitFor([&] { seen += m_sink->take(); return seen.size() >= 2; }));
    QCOMPARE(seen, (QStringList{"key+ 1000031 ''", "key- 1000031 ''"}));

    // The worker sets the level before it hands the key on: once the key is
    // in the sink, the level is the key's.
    const QString pttDown = QStringLiteral("key+ 1020005 'BIULT-IN'");
    const QString pttUp = QStringLiteral("key- 1020005 'BIULT-IN'");
    seen.clear();
    sim(QStringLiteral("key press 195"));
    QVERIFY(krtest::waitFor([&] { seen += m_sink->take(); return seen.contains(pttDown); }));
    QCOMPARE(r->builtinPtt.load(), uint8_t(1));
    sim(QStringLiteral("key release 195"));
    QVERIFY(krtest::waitFor([&] { seen += m_sink->take(); return seen.contains(pttUp); }));
    QCOMPARE(r->builtinPtt.load(), uint8_t(0));
    // Only the first and the last event are fixed, so auto-repeats between press and release would
    // not fail the case.
    QCOMPARE(seen.first(), pttDown);
    QCOMPARE(seen.last(), pttUp);

    // Microphone codes travel in the board's frames, so these have to come often for this part;
    // the long period is restored afterwards. The reply to hmic is only checked for how it begins,
    // which is why it does not go through sim().
    m_sim.command(QStringLiteral("period 40"));
    QVERIFY(m_sim.command(QStringLiteral("hmic 0x61 400")).startsWith(QLatin1String("OK")));
    seen.clear();
    QVERIFY(krtest::waitFor([&] { seen += m_sink->take(); return seen.size() >= 2; }));
    QCOMPARE(seen, (QStringList{"key+ 4 '4'", "key- 4 '4'"}));
    m_sim.command(QStringLiteral("period 60000"));

    // The record and its worker thread have to be gone before init opens the input devices for the
    // fixture again.
    vradio_destroy(r);
    r = nullptr;
    // Back to a record of the fixture's for the next case.
    init();
}

KR_TEST_MAIN_CORE(TestKr530Input)
#include "tst_kr530input.moc"
