#pragma once

// The table both programs' window tests run: what a key does while a
// transmission is kept (each kind), and with nothing kept. The keys go in
// through the simulated board's input devices, so the input worker, the
// window on top and the window's key entry all take part.

#include "../cat/civpeer.h"
#include "../sim/simharness.h"
#include "messagecapture.h"
#include "morsesender.h"
#include "simwindow.h"
#include "vatucycle.h"
#include "windowinput.h"
#include "vparamadmin.h"

#include <QApplication>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <QVector>

#include <functional>
#include <iterator>
#include <memory>

namespace krtest {

// The model's key-table codes and its tuning knob's encoder axis.
struct KeptKeyCodes
{
    int ab;          // A/B; held: A=B
    int tunerHold;   // held: the tuner's cycle
    int splitHold;   // held: split
    int vm;          // V/M
    int modeKey;     // a mode key the worker steps itself
    int knobAxis;    // the tuning knob
    // The model's hand microphone has F13 = SPLT (the window sets SETTING2's
    // HANDLE F3 so), and its PTT has a TOGGLE mode the program keeps itself.
    bool handMicSplit = false;
    bool toggle = false;
    // The model's kept answer counts the board reporting that it transmits,
    // with no request of the program's standing ("board reporting"), and
    // the tuner's cycle ("tuner's cycle"): kinds of their own in its table.
    bool boardReports = false;
    bool tunerCycle = false;
};

// The kinds of kept transmission; "nothing" keeps none. A CW message keys
// its own line, not the board. TOGGLE: the model's own toggled PTT.
inline QStringList keptKinds(const KeptKeyCodes& c)
{
    QStringList kinds{QStringLiteral("SWR sweep"), QStringLiteral("calibration"), QStringLiteral("modem message"),
                      QStringLiteral("CW message"), QStringLiteral("built-in PTT"), QStringLiteral("CAT")};
    if (c.toggle)
        kinds << QStringLiteral("TOGGLE");
    if (c.boardReports)
        kinds << QStringLiteral("board reporting");
    if (c.tunerCycle)
        kinds << QStringLiteral("tuner's cycle");
    return kinds << QStringLiteral("nothing");
}

// Whether the program's request keys the board for this kind (the board's
// "tx" field): not for a CW message's own line, the board's own report or
// the tuner's cycle (its start bit), nor with nothing kept.
inline bool keptKindKeysTheBoard(const QString& kept)
{
    return kept != QLatin1String("nothing") && kept != QLatin1String("CW message")
           && kept != QLatin1String("board reporting") && kept != QLatin1String("tuner's cycle");
}

// A CW message as the modem panel sends it: a sender of its own thread that
// keys the CW line (the recorded stand-in) until it is stopped.
class KeptCwMessage
{
public:
    ~KeptCwMessage() { stop(); }
    void start()
    {
        // A row that failed may have left its message running.
        stop();
        m_thread = std::make_unique<QThread>();
        m_sender = new MorseSender;
        m_sender->unit_ms = 200;
        m_sender->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::finished, m_sender, &QObject::deleteLater);
        m_thread->start();
        QMetaObject::invokeMethod(m_sender, "slot_worker", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("CQ CQ CQ DE TEST TEST TEST K")));
        QVERIFY2(waitFor([] { return MorseSender::keying(); }, 30000), "the CW message never keyed its line");
    }
    void stop()
    {
        if (!m_thread)
            return;
        MorseSender::stopAll();
        QVERIFY(waitFor([] { return !MorseSender::keying(); }, 30000));
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_sender = nullptr;
    }

private:
    std::unique_ptr<QThread> m_thread;
    MorseSender* m_sender = nullptr;
};

// A row's CI-V request ("civ <hex body>") from a controller on the CAT
// port; returns the radio's answer (an echo of the request skipped).
inline QByteArray keptKeyCat(const QString& body)
{
    static CivPeer peer;
    static bool open = false;
    if (!open) {
        if (!peer.openNode(sysroot() + QStringLiteral("/ext/civ")))
            return QByteArray();
        open = waitFor([] {
            peer.drain();
            peer.write(civRequest("19 00"));
            const QByteArray reply = peer.readFrame(2000);
            return reply == civReply("19 00 A4") || peer.readFrame(2000) == civReply("19 00 A4");
        }, 60000);
        if (!open)
            return QByteArray();
    }
    peer.drain();
    const QByteArray request = civRequest(body.toLatin1().constData());
    peer.write(request);
    for (;;) {
        const QByteArray frame = peer.readFrame(30000);
        if (frame != request)
            return frame;
    }
}

// The microphone's key is a level the board reports, which the input worker
// samples: a row that ended with its key still down would leave the next
// row's press of the same key unseen. So a row lets it go through a code the
// microphone never sends, which the worker logs as unknown once it has seen
// it (`kHandKeyFence`), and only then to no key. Whatever the worker missed
// in between, the next press is a change.
const char kHandKeyFence[] = "Unkonwn handle key: 0x7F";
inline QStringList handKeyLetGo()
{
    return {QStringLiteral("hmic 0x7F"), QStringLiteral("seen ") + QLatin1String(kHandKeyFence),
            QStringLiteral("hmic 0")};
}

// Columns: the simulator's input lines, the store item the key changes
// ("tuning": the tuner's cycle starts), the kept transmission and whether
// the key acts. Keys that change the air act only with nothing kept; the
// backlight key always. `waysIn`: the rows of the ways in that pass no key
// entry (the microphone's own keys, CAT) in place of the keys'.
inline void addKeptKeyRows(const KeptKeyCodes& c, bool waysIn = false)
{
    // Sent before the check, and after it (a held key's release).
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("acts");
    struct Key
    {
        const char* name;
        QStringList lines;
        QStringList after;
        const char* item;
        bool withNothing;   // a row with nothing kept too
    };
    // A click: pressed and let go at once. Held: let go once the check is
    // done, long after the long press.
    auto click = [](int code) {
        return QStringList{QStringLiteral("key press %1").arg(code), QStringLiteral("key release %1").arg(code)};
    };
    auto press = [](int code) { return QStringList{QStringLiteral("key press %1").arg(code)}; };
    auto release = [](int code) { return QStringList{QStringLiteral("key release %1").arg(code)}; };
    const Key keys[] = {
        {"A/B", click(c.ab), {}, "vi", true},
        {"A=B", press(c.ab), release(c.ab), "vfob:freq", true},
        {"split", press(c.splitHold), release(c.splitHold), "sple", true},
        {"tuner's cycle", press(c.tunerHold), release(c.tunerHold), "tuning", true},
        // No channel is stored: with nothing kept V/M only tells so.
        {"V/M", click(c.vm), {}, "vm", false},
        {"BAND-UP", click(197), {}, "vfo:freq", true},
        {"mode key", click(c.modeKey), {}, "vfo:mode", true},
        {"tuning knob", {QStringLiteral("encoder %1 1").arg(c.knobAxis)}, {}, "vfo:freq", true},
        {"backlight", click(216), {}, "bllevel", true},
    };
    // The ways in that pass no key entry: the microphone's own keys and CAT
    // (answered FB when it acts, FA when refused).
    const Key ways[] = {
        {"microphone M", {QStringLiteral("hmic 0xE8")}, handKeyLetGo(), "vfo:mode", true},
        {"microphone F13 SPLT", {QStringLiteral("hmic 0x13")}, handKeyLetGo(), "sple", true},
        {"CAT VFO select", {QStringLiteral("civ 07 01")}, {}, "vi", true},
        {"CAT frequency", {QStringLiteral("civ 05 00 00 10 07 00")}, {}, "vfo:freq", true},
        {"CAT split", {QStringLiteral("civ 0F 01")}, {}, "sple", true},
        {"CAT tune start", {QStringLiteral("civ 1C 01 02")}, {}, "tuning", true},
    };
    for (const Key& k : waysIn ? QVector<Key>(std::begin(ways), std::end(ways))
                               : QVector<Key>(std::begin(keys), std::end(keys))) {
        if (!c.handMicSplit && QLatin1String(k.name) == QLatin1String("microphone F13 SPLT"))
            continue;
        for (const QString& kept : keptKinds(c)) {
            const bool nothing = kept == QLatin1String("nothing");
            if (nothing && !k.withNothing)
                continue;
            const bool acts = nothing || QLatin1String(k.name) == QLatin1String("backlight");
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(k.name), kept)))
                << k.lines << k.after << QString::fromLatin1(k.item) << kept << acts;
        }
    }
}

// The board's fields a refused key or start must leave as they were: the
// air, and the power the kept transmission goes out with.
inline QStringList keptKeyBoardFields()
{
    return {QStringLiteral("vi"),        QStringLiteral("vm"),        QStringLiteral("sple"),
            QStringLiteral("vfoa:freq"), QStringLiteral("vfob:freq"), QStringLiteral("vfoa:mode"),
            QStringLiteral("vfob:mode"), QStringLiteral("txpwr")};
}

// One program's window in the table: how each kind of transmission is kept
// and stopped (its own stop, from the thread the system ends it in), how an
// item is read, its store (whose volume marks that what the window sent
// before has reached the board) and whether the tuner's cycle runs. Each
// program's test is one.
class KeptKeyWindow
{
public:
    virtual ~KeptKeyWindow() = default;
    virtual void keep(const QString& kept) = 0;
    virtual void stop(const QString& kept) = 0;
    virtual int value(const QString& item) = 0;
    virtual VParamAdmin& store() = 0;
    virtual bool tuning() const = 0;
    // The program has taken a report the board made after every line sent
    // to the simulator before (true where the model has no marker for it).
    virtual bool reportsCaughtUp() { return true; }
};

inline bool simHas(SimHarness& sim, const QString& field, const QString& value, int timeoutMs = 30000)
{
    return waitFor([&] { return sim.value("get " + field) == value; }, timeoutMs);
}

// A volume changed now reaches the board after what was sent before.
inline bool keptKeyBoardCaughtUp(KeptKeyWindow& w, SimHarness& sim)
{
    const int old = storeValue(w.store(), QStringLiteral("rxvol"));
    const bool seen = volumeMarkReachesBoard(
        sim, [&w] { return storeValue(w.store(), QStringLiteral("rxvol")); },
        [&w](int v) { setStoreValue(w.store(), QStringLiteral("rxvol"), v); }, 30000);
    return seen && simHas(sim, QStringLiteral("rxvol"), QString::number(old));
}

inline QStringList keptKeyBoard(SimHarness& sim, const QString& tunerField)
{
    QStringList fields = keptKeyBoardFields();
    fields << tunerField;
    QStringList out;
    for (const QString& f : fields)
        out << f + QLatin1Char('=') + sim.value("get " + f);
    return out;
}

// Each row starts in VFO mode on VFO A at 14.27 MHz USB, VFO B at 7.1 MHz
// LSB, no split, unlocked, un-keyed, once a tuning a row with nothing kept
// started has ended.
inline void resetKeptKeyRow(KeptKeyWindow& w, SimHarness& sim)
{
    QVERIFY(waitFor([&w] { return !w.tuning(); }, 120000));
    VParamAdmin& s = w.store();
    const int freqA = 14270000;
    const int freqB = 7100000;
    if (s.vm() != 0)
        s.setVfoMemoMode(0);
    for (const char* item : {"vi", "sple", "lock"})
        s.setParamItem(QStringLiteral("wparam"), QString::fromLatin1(item), 0);
    s.setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), freqA);
    s.setParamItem(QStringLiteral("vfoa"), QStringLiteral("mode"), 2);
    s.setParamItem(QStringLiteral("vfob"), QStringLiteral("freq"), freqB);
    s.setParamItem(QStringLiteral("vfob"), QStringLiteral("mode"), 0);
    const QList<QPair<QString, int>> fields = {
        {QStringLiteral("vi"), 0}, {QStringLiteral("sple"), 0}, {QStringLiteral("vfoa:freq"), freqA},
        {QStringLiteral("vfob:freq"), freqB}, {QStringLiteral("tx"), 0}};
    for (const auto& f : fields)
        QVERIFY2(simHas(sim, f.first, QString::number(f.second)), qPrintable(f.first));
    // The program has seen the board un-keyed too (a board that reports
    // transmitting keeps the air), in a report made after the un-keying:
    // one made before, still on its way, would keep it again.
    QVERIFY(w.reportsCaughtUp());
    QVERIFY(waitFor([&s] { return s.txState.load() == 0; }, 30000));
}

// The tuner's cycle kept for a row: the board's tuning lasts until the
// row's stop, and the cycle's own limit does not end it first. `start`
// starts it the window's way; `asked` counts the tunings the board was asked
// for.
inline void keepTunerCycle(SimHarness& sim, VAtuCycle& cycle, const std::function<bool()>& start,
                           const std::function<int()>& asked)
{
    QVERIFY(sim.command(QStringLiteral("atu delay 600000")).startsWith(QLatin1String("OK")));
    cycle.limitTicks = 100000;
    const int before = asked();
    QVERIFY(start());
    QVERIFY(waitFor([&] { return asked() > before; }, 30000));
}

// Its stop: the board ends the tuning, the cycle takes its result, and the
// board tunes in `delayMs` again.
inline void stopTunerCycle(SimHarness& sim, VAtuCycle& cycle, int delayMs)
{
    QVERIFY(sim.command(QStringLiteral("atu delay 0")).startsWith(QLatin1String("OK")));
    QVERIFY(waitFor([&cycle] { return !cycle.running(); }, 120000));
    cycle.limitTicks = 120;
    QVERIFY(sim.command(QStringLiteral("atu delay %1").arg(delayMs)).startsWith(QLatin1String("OK")));
}

// One row of addKeptKeyRows: keep, the key, what it did, the stop.
// `tunerField` is the board's field the tuner's start shows in.
inline void runKeptKeyRow(KeptKeyWindow& w, SimHarness& sim, const QString& tunerField)
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, after);
    QFETCH(QString, item);
    QFETCH(QString, kept);
    QFETCH(bool, acts);
    // "seen <text>": waits until the program has logged the text.
    auto ok = [&sim](const QString& line) {
        if (line.startsWith(QLatin1String("seen ")))
            return waitFor([text = line.mid(5)] {
                for (const QString& m : MessageCapture::messages())
                    if (m.contains(text))
                        return true;
                return false;
            }, 30000);
        return sim.command(line).startsWith(QLatin1String("OK"));
    };
    w.keep(kept);
    // A row that failed before its stop ends un-keyed all the same, after
    // its held key is let go: the next row starts from nothing kept and
    // fails only for what it finds itself.
    auto unkey = qScopeGuard([&] {
        w.stop(kept);
        simHas(sim, QStringLiteral("tx"), QStringLiteral("0"));
    });
    if (keptKindKeysTheBoard(kept))
        QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("1")));
    QVERIFY(keptKeyBoardCaughtUp(w, sim));
    const int before = w.value(item);
    const QStringList boardBefore = keptKeyBoard(sim, tunerField);
    MessageCapture::clear();
    // A held key is let go whatever the row found, so the next row's press
    // is a press.
    auto letGo = qScopeGuard([&] {
        for (const QString& line : after)
            ok(line);
    });
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("civ "))) {
            const QByteArray reply = keptKeyCat(line.mid(4));
            QCOMPARE(reply.toHex(' '), civReply(acts ? "FB" : "FA").toHex(' '));
            continue;
        }
        QVERIFY2(ok(line), qPrintable(line));
    }
    if (acts) {
        QVERIFY2(waitFor([&] { return w.value(item) != before; }, 30000), qPrintable(item));
    } else {
        // The key reached the rule (the window's, or the worker's for a
        // mode key) and was refused there; what it would have sent before
        // the mark has had its turn.
        QVERIFY(waitFor([] {
            for (const QString& m : MessageCapture::messages())
                if (m.contains(QLatin1String("refused while a transmission is kept")))
                    return true;
            return false;
        }, 30000));
        QVERIFY(keptKeyBoardCaughtUp(w, sim));
        QCOMPARE(w.value(item), before);
        QCOMPARE(keptKeyBoard(sim, tunerField), boardBefore);
    }
    letGo.dismiss();
    for (const QString& line : after)
        QVERIFY2(ok(line), qPrintable(line));
    unkey.dismiss();
    w.stop(kept);
    QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("0")));
}

// The ordered pairs of sources: one keeps (`kept`, a kind of keptKinds),
// another asks to start (`start`). The operator's own keys (the built-in
// PTT either mode, CAT) key together (`joins`); every other start is
// refused and told while anything keeps, and nothing is let start while a
// source with its own signal keeps. PTT and TOGGLE are one key's two modes:
// no pair of the two.
inline bool keptPairOperatorKey(const QString& s)
{
    return s == QLatin1String("built-in PTT") || s == QLatin1String("TOGGLE") || s == QLatin1String("CAT");
}

// The starts of the pair tables.
inline QStringList keptPairStarts(const KeptKeyCodes& c)
{
    QStringList starts{QStringLiteral("built-in PTT")};
    if (c.toggle)
        starts << QStringLiteral("TOGGLE");
    return starts << QStringLiteral("CAT") << QStringLiteral("SWR sweep") << QStringLiteral("calibration")
                  << QStringLiteral("tune") << QStringLiteral("modem message");
}

inline void addKeptPairRows(const KeptKeyCodes& c)
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("joins");
    const auto operatorKey = keptPairOperatorKey;
    for (const QString& kept : keptKinds(c)) {
        if (kept == QLatin1String("nothing"))
            continue;
        for (const QString& start : keptPairStarts(c)) {
            const bool sameSource = kept == start || (kept == QLatin1String("tuner's cycle") && start == QLatin1String("tune"));
            const bool oneKey = operatorKey(kept) && operatorKey(start) && kept != QLatin1String("CAT")
                                && start != QLatin1String("CAT");
            if (sameSource || oneKey)
                continue;
            const bool joins = operatorKey(start) && (operatorKey(kept) || kept == QLatin1String("board reporting"));
            QTest::newRow(qPrintable(QStringLiteral("%1 keeps, %2 starts").arg(kept, start))) << kept << start << joins;
        }
    }
}

// The board's own transmission (its VOX) after another source kept and
// ended (`before`, a kind of keptKinds): it is the board's, whichever source
// keyed last. Each start of the pair table beside it: the operator's keys
// join it, every other start is refused and told. Rows of runKeptPairRow,
// kept "board reporting", run once `before` has keyed and ended.
inline void addBoardAfterSourceRows(const KeptKeyCodes& c)
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("joins");
    const QString board = QStringLiteral("board reporting");
    for (const QString& before : keptKinds(c)) {
        if (before == board || before == QLatin1String("nothing"))
            continue;
        for (const QString& start : keptPairStarts(c))
            QTest::newRow(qPrintable(QStringLiteral("%1 ended, the board keys, %2 starts").arg(before, start)))
                << before << board << start << keptPairOperatorKey(start);
    }
}

// The source bit a start of the pair table stands for in the kept answer.
inline VAirGuard::Source keptPairSource(const QString& start)
{
    if (start == QLatin1String("built-in PTT") || start == QLatin1String("TOGGLE"))
        return VAirGuard::Ptt;
    if (start == QLatin1String("CAT"))
        return VAirGuard::Cat;
    if (start == QLatin1String("SWR sweep"))
        return VAirGuard::Sweep;
    if (start == QLatin1String("calibration"))
        return VAirGuard::Calibration;
    if (start == QLatin1String("tune"))
        return VAirGuard::Tune;
    return VAirGuard::Message;
}

inline bool keptKeyLogged(const char* text)
{
    return waitFor([text] {
        for (const QString& m : MessageCapture::messages())
            if (m.contains(QLatin1String(text)))
                return true;
        return false;
    }, 30000);
}

// The operator's key `start` (PTT, TOGGLE or CAT) keyed on (`on`) or let
// go, through the simulated board's key or the CAT port. CAT's answer is
// checked against `catAnswer`.
inline void keptPairKey(SimHarness& sim, const QString& start, bool on, const char* catAnswer)
{
    if (start == QLatin1String("CAT")) {
        const QByteArray reply = keptKeyCat(on ? QStringLiteral("1C 00 01") : QStringLiteral("1C 00 00"));
        QCOMPARE(reply.toHex(' '), civReply(catAnswer).toHex(' '));
        return;
    }
    auto ok = [&sim](const QString& line) { return sim.command(line).startsWith(QLatin1String("OK")); };
    if (start == QLatin1String("TOGGLE") || on)
        QVERIFY(ok(QStringLiteral("key press 195")));
    if (start == QLatin1String("TOGGLE") || !on)
        QVERIFY(ok(QStringLiteral("key release 195")));
}

// One row of addKeptPairRows. `attempt` tries a start that is no operator's
// key the program's own way and returns the notice it showed; `notice` is
// the screen's notice now (cleared before the start). B is refused and told
// (or joins, for the operator's keys), A's air is unchanged, A's own end
// un-keys, nothing keys after, and B acts at once afterwards.
inline void runKeptPairRow(KeptKeyWindow& w, SimHarness& sim, const QString& tunerField,
                           const std::function<QString(const QString&)>& attempt,
                           const std::function<QString()>& notice, const std::function<void()>& clearNotice)
{
    QFETCH(QString, kept);
    QFETCH(QString, start);
    QFETCH(bool, joins);
    const bool key = start == QLatin1String("built-in PTT") || start == QLatin1String("TOGGLE")
                     || start == QLatin1String("CAT");
    const VAirGuard::Source source = keptPairSource(start);
    VParamAdmin& s = w.store();
    // PTT MODE is held while a transmission is kept: set before.
    const bool toggles = start == QLatin1String("TOGGLE");
    if (toggles)
        setStoreValue(s, QStringLiteral("pttmode"), 1);
    auto modeBack = qScopeGuard([&] {
        if (!toggles)
            return;
        waitFor([&s] { return !s.airGuard.kept(); }, 30000);
        setStoreValue(s, QStringLiteral("pttmode"), 0);
    });
    w.keep(kept);
    auto unkey = qScopeGuard([&] {
        w.stop(kept);
        simHas(sim, QStringLiteral("tx"), QStringLiteral("0"));
    });
    const bool keysTheBoard = keptKindKeysTheBoard(kept);
    if (keysTheBoard)
        QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("1")));
    QVERIFY(keptKeyBoardCaughtUp(w, sim));
    const QStringList boardBefore = keptKeyBoard(sim, tunerField);
    const QString txBefore = sim.value(QStringLiteral("get tx"));
    const int freqBefore = storeValue(s, QStringLiteral("vfo:freq"));
    MessageCapture::clear();
    clearNotice();
    if (key) {
        keptPairKey(sim, start, true, joins ? "FB" : "FA");
        if (QTest::currentTestFailed()) {
            // What the owner held when the key was answered, and what the
            // program said since the row's start: a lost grant and a second
            // one beside a held grant read differently here.
            const VAirGuard& air = s.airGuard;
            const QStringList said = MessageCapture::messages();
            qWarning().noquote() << QStringLiteral("granted 0x%1, keepers 0x%2, board lost %3, tuning %4")
                                        .arg(air.granted(), 0, 16)
                                        .arg(air.keepers(), 0, 16)
                                        .arg(air.boardLost())
                                        .arg(w.tuning());
            for (const QString& m : said)
                qWarning().noquote() << "  said:" << m;
            return;
        }
    }
    if (joins) {
        // Joined: its request stands beside the kept one, on the same air.
        QVERIFY(waitFor([&] { return (s.airGuard.keepers() & source) != 0; }, 30000));
        QVERIFY(keptKeyBoardCaughtUp(w, sim));
        QCOMPARE(keptKeyBoard(sim, tunerField), boardBefore);
        QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("1")));
        keptPairKey(sim, start, false, "FB");
    } else {
        const QString told = key ? QString() : attempt(start);
        QVERIFY(keptKeyLogged("start refused while a transmission is kept"));
        if (start == QLatin1String("CAT")) {
            // Told by its answer (FA, checked as it came).
        } else if (key) {
            QVERIFY2(waitFor([&] { return notice().contains(QLatin1String("TRANSMITTING: KEY IGNORED")); }, 30000),
                     qPrintable(notice()));
            if (start == QLatin1String("built-in PTT"))
                keptPairKey(sim, start, false, "FB");
        } else {
            QVERIFY2(told.contains(QLatin1String("TRANSMITTING: KEY IGNORED")), qPrintable(told));
        }
        QVERIFY(keptKeyBoardCaughtUp(w, sim));
        QCOMPARE(keptKeyBoard(sim, tunerField), boardBefore);
        QCOMPARE(sim.value(QStringLiteral("get tx")), txBefore);
        QCOMPARE(storeValue(s, QStringLiteral("vfo:freq")), freqBefore);
        QCOMPARE(s.airGuard.keepers() & source, 0u);
        QVERIFY(!w.tuning() || kept == QLatin1String("tuner's cycle"));
    }
    if (QTest::currentTestFailed())
        return;
    // A's own end un-keys, and nothing keys after it.
    unkey.dismiss();
    w.stop(kept);
    QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("0")));
    QVERIFY(waitFor([&s] { return !s.airGuard.kept(); }, 30000));
    QVERIFY(keptKeyBoardCaughtUp(w, sim));
    QCOMPARE(sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    // B acts at once afterwards: the operator's key keys and un-keys the
    // board; any other source is granted.
    if (!key) {
        QCOMPARE(s.airGuard.answer(source), VAirGuard::Refusal::None);
        return;
    }
    keptPairKey(sim, start, true, "FB");
    QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("1")));
    keptPairKey(sim, start, false, "FB");
    QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("0")));
}

// The SWR sweep with nothing else kept, opened the window's way (`open`
// returns once its panel has closed) and started on its panel by `start`
// (null: it starts as it opens): it keys and its own steps move the board's
// frequency; `whileItKeeps` (null: nothing) then acts on the open panel;
// its end, the panel closed, un-keys and puts the board back on the VFO.
template <typename Panel>
inline void runSweepStepsRow(SimHarness& sim, const std::function<void()>& open,
                             const std::function<void(Panel*)>& start,
                             const std::function<void(Panel*)>& whileItKeeps)
{
    const QString freq = sim.value(QStringLiteral("get vfoa:freq"));
    MessageCapture::clear();
    bool moved = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        auto* panel = qobject_cast<Panel*>(QApplication::activeModalWidget());
        if (!panel)
            return;
        auto closing = qScopeGuard([panel] { panel->close(); });
        if (start) {
            start(panel);
            if (QTest::currentTestFailed())
                return;
        }
        moved = waitFor([&] {
            return sim.value(QStringLiteral("get tx")) == QLatin1String("1")
                   && sim.value(QStringLiteral("get vfoa:freq")) != freq;
        }, 60000);
        if (moved && whileItKeeps)
            whileItKeeps(panel);
    });
    open();
    QVERIFY(moved);
    QVERIFY(simHas(sim, QStringLiteral("tx"), QStringLiteral("0")));
    QVERIFY(simHas(sim, QStringLiteral("vfoa:freq"), freq));
}

} // namespace krtest
