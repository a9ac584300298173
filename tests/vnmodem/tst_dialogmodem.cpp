// The modem panel offscreen: button texts and macros, the knob table, the
// markers on the audio scope, the status tick's receive and transmit paths,
// the CW paths from the MODE key, closing while sending, a playback device
// that stops taking audio or never opened, and the first redraw handing
// every setting to the engine. The engine runs against the
// simulated devices (a quiet fixture).

#include "audiotestutil.h"
#include "dialogmodem.h"
#include "gpiolog.h"
#include "morsesender.h"
#include "krtest.h"
#include "rtty_dem.h"
#include "rtty_mod.h"
#include "vaudiopcm.h"
#include "vcwblockdecoder.h"
#include "vdrawscope.h"
#include "vmodempskdem.h"
#include "vmodempskmod.h"
#include "vnmodem.h"
#include "vparamadmin.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace audiotest;

namespace {
const QString kW = QStringLiteral("wparam");

void turn(DialogModem* p, int delta)
{
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(p, &e);
}

void pressKey(DialogModem* p, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &release);
}

// The transmit requests a panel sends to its window, in order. The list and
// the connection end together: a case that stops at a failed check leaves
// nothing for the panel's closing report (sent from cleanup) to write into.
class TrxLog : public QObject
{
public:
    explicit TrxLog(DialogModem* panel)
    {
        connect(panel, &DialogModem::sig_setTrxStatus, this, [this](uint8_t v) { values << v; });
    }
    QList<int> values;
};
} // namespace

class TstDialogModem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonTexts_data();
    void buttonTexts();
    void macroLabels();
    void heldMenuKeysActOnce();
    void knobTable_data();
    void knobTable();
    void cwThresholdKnob();
    void olderPanelFifthSetting_data();
    void olderPanelFifthSetting();
    void markers_data();
    void markers();
    void squelchDropsCharacters();
    void sentCharactersEcho();
    void shortMessageFinishes();
    void closingWhileSending();
    void playbackStall_data();
    void playbackStall();
    void endUnkeysWhileThePanelIsHeld_data();
    void endUnkeysWhileThePanelIsHeld();
    void withoutPlaybackNothingIsKeyed();
    void firstRedrawHandsSettings();
    void cwFromModeKey();
    void closingEndsTheKeying();
    void messageRefusedOnAnotherTransmission_data();
    void messageRefusedOnAnotherTransmission();
    void messageAcrossABoardLoss_data();
    void messageAcrossABoardLoss();
    void cwTakenBackAsItEnds();

private:
    DialogModem* open(DialogModemProfile profile = DialogModemProfile::standard());
    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<QWidget> m_parent;
    VDrawScope* m_scope = nullptr;
    DialogModem* m_panel = nullptr;
};

void TstDialogModem::initTestCase()
{
    kraudio::FixtureSpec spec;
    spec.seconds = 2.0;
    spec.noiseOnly(-80.0);
    layFixture(spec);
    writeControl("speed 1\n");
}

void TstDialogModem::init()
{
    m_store.reset(new VParamAdmin);
    m_store->setParamItem(kW, "msg01", QString("CQ CQ DE KR570 <TEST> K"));
    m_store->setParamItem(kW, "msg02", QString("TU 73"));
    m_store->setParamItem(kW, "msg03", QString());
    m_parent.reset(new QWidget);
    m_parent->resize(800, 480);
    m_scope = new VDrawScope(m_parent.get(), 600, 176, 200, 250);
}

void TstDialogModem::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
    m_parent.reset();
    m_store.reset();
}

DialogModem* TstDialogModem::open(DialogModemProfile profile)
{
    m_panel = new DialogModem(m_parent.get(), m_store.get(), 0, 264, 800, 216, std::move(profile));
    m_panel->setScope(m_scope);
    m_panel->setUp();
    return m_panel;
}

void TstDialogModem::buttonTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("BPSK page 1") << 0 << 0 << QStringList{"&lt; 1 &gt;", "MODE", "BPSK", "FC/TONE", "1000", "PSK31", ""};
    QTest::newRow("RTTY page 1") << 1 << 0 << QStringList{"&lt; 1 &gt;", "MODE", "RTTY", "FC/TONE", "1000", "45.45 bps", "RTTY SHIFT"};
    QTest::newRow("CW page 1") << 2 << 0 << QStringList{"&lt; 1 &gt;", "MODE", "CW", "FC/TONE", "800", "15 WPM", ""};
    QTest::newRow("page 2") << 0 << 1 << QStringList{"&lt; 2 &gt;", "AFC", "OFF", "SQL", "0", "CLEAR", "EXIT"};
}

void TstDialogModem::buttonTexts()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(QStringList, parts);
    m_store->setParamItem(kW, "mdmmode", mode);
    DialogModem* p = open();
    if (page)
        p->functionButton(0)->click();
    QCOMPARE(p->currentPage(), page);
    const QString all = p->buttonHtml(0) + "|" + p->buttonHtml(1) + "|" + p->buttonHtml(2) + "|"
                        + p->buttonHtml(3) + "|" + p->buttonHtml(4);
    for (const QString& part : parts)
        QVERIFY2(all.contains(part), qPrintable(all));
    if (mode == 0 && page == 0)
        QVERIFY(p->buttonHtml(4).isEmpty());
    QCOMPARE(p->modemEngine()->mode.load(), mode);
}

void TstDialogModem::macroLabels()
{
    DialogModem* p = open();
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    QVERIFY(p->macroPage());
    QVERIFY(p->buttonHtml(0).contains("MSG 1"));
    QVERIFY2(p->buttonHtml(0).contains("CQ CQ DE KR5..."), qPrintable(p->buttonHtml(0)));
    QVERIFY(p->buttonHtml(1).contains(">TU 73<"));
    QVERIFY(p->buttonHtml(2).contains("&lt;EMPTY&gt;"));
    QKeyEvent ctrl2(QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl2);
    QVERIFY(!p->macroPage());
    QVERIFY(p->buttonHtml(1).contains("MODE"));
}

// A menu key held down comes as its press and repeated presses: Ctrl+4
// turns to the macro page once, Ctrl+2 leaves it once and does not go on to
// close the panel.
void TstDialogModem::heldMenuKeysActOnce()
{
    DialogModem* p = open();
    p->show();
    const auto held = [p](int key) {
        for (bool repeat : {false, true, true, true}) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, QString(), repeat, 1);
            QCoreApplication::sendEvent(p, &e);
        }
        QKeyEvent e(QEvent::KeyRelease, key, Qt::ControlModifier, QString(), false, 1);
        QCoreApplication::sendEvent(p, &e);
    };
    held(Qt::Key_4);
    QVERIFY(p->macroPage());
    QVERIFY(p->buttonHtml(0).contains("MSG 1"));
    held(Qt::Key_2);
    QVERIFY(!p->macroPage());
    QVERIFY(p->isVisible());
    QVERIFY(p->buttonHtml(1).contains("MODE"));
}

void TstDialogModem::knobTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("change");
    QTest::newRow("mode") << 0 << 0 << 1 << "mdmmode" << 1;
    QTest::newRow("fc in BPSK") << 0 << 0 << 2 << "modemfc" << 1;
    QTest::newRow("fc in RTTY") << 1 << 0 << 2 << "modemfc" << 1;
    QTest::newRow("tone in CW") << 2 << 0 << 2 << "cwtone" << 10;
    QTest::newRow("ks in CW") << 2 << 0 << 3 << "ks" << 1;
    QTest::newRow("psk rate") << 0 << 0 << 3 << "pskrate" << 1;
    QTest::newRow("rtty rate") << 1 << 0 << 3 << "rttyrate" << 1;
    QTest::newRow("rtty shift") << 1 << 0 << 4 << "rttyshift" << 1;
    QTest::newRow("afc") << 0 << 1 << 1 << "modemafc" << 1;
    QTest::newRow("sql") << 0 << 1 << 2 << "modemsql" << 1;
}

void TstDialogModem::knobTable()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(int, button);
    QFETCH(QString, key);
    QFETCH(int, change);
    m_store->setParamItem(kW, "mdmmode", mode);
    DialogModem* p = open();
    if (page)
        p->functionButton(0)->click();
    // Before a key has selected a button the knob changes nothing.
    const QVariant before = m_store->paramItem(kW, key).value;
    turn(p, -1);
    QCOMPARE(m_store->paramItem(kW, key).value, before);
    p->selectFunctionButton(button);
    turn(p, -1);  // a negative delta steps up
    QCOMPARE(m_store->paramItem(kW, key).value.toInt(), before.toInt() + change);
}

void TstDialogModem::cwThresholdKnob()
{
    m_store->setParamItem(kW, "mdmmode", 2);
    DialogModem* p = open();
    QCOMPARE(p->cwThreshold(), 10000);
    p->selectFunctionButton(4);
    turn(p, 1);
    QCOMPARE(p->cwThreshold(), 9500);
    turn(p, -3);
    QCOMPARE(p->cwThreshold(), 11000);
    for (int i = 0; i < 200; ++i)
        turn(p, 1);
    QCOMPARE(p->cwThreshold(), 500);
    for (int i = 0; i < 200; ++i)
        turn(p, -1);
    QCOMPARE(p->cwThreshold(), 50000);
    // The tick shows it on the fifth button and hands it to the decoder.
    p->slot_updateStatus();
    QVERIFY(p->buttonHtml(4).contains("CW THRES"));
    QVERIFY(p->buttonHtml(4).contains("50000"));
}

void TstDialogModem::olderPanelFifthSetting_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("fifth");    // a part of the fifth button's text
    QTest::addColumn<QString>("knobKey");  // what the knob on it changes
    // The older panel keeps no CW threshold: outside RTTY the fifth button
    // of the settings page is blank and the knob on it does nothing.
    QTest::newRow("BPSK settings") << 0 << 0 << "" << "";
    QTest::newRow("RTTY settings") << 1 << 0 << "RTTY SHIFT" << "rttyshift";
    QTest::newRow("CW settings") << 2 << 0 << "" << "";
    QTest::newRow("BPSK second page") << 0 << 1 << "EXIT" << "";
    QTest::newRow("RTTY second page") << 1 << 1 << "EXIT" << "";
    QTest::newRow("CW second page") << 2 << 1 << "EXIT" << "";
}

void TstDialogModem::olderPanelFifthSetting()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(QString, fifth);
    QFETCH(QString, knobKey);
    m_store->setParamItem(kW, "mdmmode", mode);
    DialogModem* p = open(kr530::modemPanelProfile());
    QCOMPARE(p->modemEngine()->blockSize(), 1024u);
    auto* dec = dynamic_cast<kr530::VCwBlockDecoder*>(p->modemEngine()->cwDecoder());
    QVERIFY(dec);
    if (page)
        p->functionButton(0)->click();
    p->slot_updateStatus();
    if (fifth.isEmpty())
        QCOMPARE(p->buttonHtml(4), QString());
    else
        QVERIFY2(p->buttonHtml(4).contains(fifth), qPrintable(p->buttonHtml(4)));

    const QStringList keys{"mdmmode", "modemfc", "cwtone", "ks", "pskrate", "rttyrate", "rttyshift",
                           "modemafc", "modemsql"};
    QMap<QString, QVariant> before;
    for (const QString& k : keys)
        before[k] = m_store->paramItem(kW, k).value;
    p->selectFunctionButton(4);
    turn(p, -1);  // a negative delta steps up
    p->slot_updateStatus();
    for (const QString& k : keys) {
        if (k == knobKey)
            QCOMPARE(m_store->paramItem(kW, k).value.toInt(), before[k].toInt() + 1);
        else
            QCOMPARE(m_store->paramItem(kW, k).value, before[k]);
    }
    if (fifth.isEmpty())
        QCOMPARE(p->buttonHtml(4), QString());
    // The decoder keeps the threshold it was made with.
    QCOMPARE(dec->record()->threshold.load(), 15000u);
}

void TstDialogModem::markers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("m1");
    QTest::addColumn<float>("m2");
    QTest::addColumn<int>("style2");
    QTest::newRow("RTTY") << 1 << 915.0f << 1085.0f << 1;
    QTest::newRow("BPSK") << 0 << 1000.0f << -1.0f << 0;
}

void TstDialogModem::markers()
{
    QFETCH(int, mode);
    QFETCH(float, m1);
    QFETCH(float, m2);
    QFETCH(int, style2);
    m_store->setParamItem(kW, "mdmmode", mode);
    m_store->setParamItem(kW, "rttyshift", 3);  // 170 Hz
    DialogModem* p = open();
    p->slot_updateStatus();
    QCOMPARE(m_scope->markers.value("marker1").fc, m1);
    if (m2 > 0)
        QCOMPARE(m_scope->markers.value("marker2").fc, m2);
    QCOMPARE(m_scope->markers.value("marker2").style, style2);
    QCOMPARE(m_scope->markers.value("marker1").color, 0xff0000);
}

void TstDialogModem::squelchDropsCharacters()
{
    m_store->setParamItem(kW, "mdmmode", 1);
    DialogModem* p = open();
    VNModem* e = p->modemEngine();
    e->squelch_closed = true;
    rtty_dem_put_code(e->rtty_dem, 0x03);  // A
    p->slot_updateStatus();
    QVERIFY(!p->receiveView()->toPlainText().contains('A'));
    // Dropped, not kept for later.
    e->squelch_closed = false;
    p->slot_updateStatus();
    QVERIFY(!p->receiveView()->toPlainText().contains('A'));
    rtty_dem_put_code(e->rtty_dem, 0x01);  // E
    rtty_dem_put_code(e->rtty_dem, 0x02);  // line feed
    p->slot_updateStatus();
    p->slot_updateStatus();
    QCOMPARE(p->receiveView()->toPlainText(), QString("E") + QChar(0x21B2));
}

void TstDialogModem::sentCharactersEcho()
{
    m_store->setParamItem(kW, "mdmmode", 0);
    DialogModem* p = open();
    VNModem* e = p->modemEngine();
    e->psk_dem->getSingleChar(nullptr);
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(1)->click();  // MSG 2 "TU 73"
    QCOMPARE(p->txState(), 1);
    TrxLog trxLog(p);
    QList<int>& trx = trxLog.values;
    p->slot_updateStatus();  // posted: red text from here
    QCOMPARE(p->txState(), 2);
    QVERIFY(e->transmitting.load());
    QCOMPARE(trx.count(), 0);
    p->slot_updateStatus();  // on the air: the window is asked to transmit
    QCOMPARE(p->txState(), 3);
    QCOMPARE(trx.count(), 1);
    QCOMPARE(trx.at(0), 1);
    // The counters step as characters go out: each new one is echoed.
    e->psk_mod->sent_count = 2;
    p->slot_updateStatus();
    QVERIFY(p->receiveView()->toPlainText().endsWith("TU"));
    e->psk_mod->sent_count = 5;
    p->slot_updateStatus();
    QVERIFY(p->receiveView()->toPlainText().endsWith("TU 73"));
    QCOMPARE(p->receiveView()->textColor(), QColor(Qt::red));
    // Off the air: a line break, green text, and trx 0 to the window.
    e->transmitting = false;
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 0);
    QCOMPARE(p->receiveView()->textColor(), QColor(Qt::green));
    QCOMPARE(trx.count(), 2);
    QCOMPARE(trx.at(1), 0);
}

void TstDialogModem::shortMessageFinishes()
{
    // A message that went out between two ticks leaves state 2 anyway.
    m_store->setParamItem(kW, "mdmmode", 1);
    DialogModem* p = open();
    VNModem* e = p->modemEngine();
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(1)->click();
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 2);
    e->transmitting = false;
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 0);
    // Received text is shown again and macros work.
    rtty_dem_put_code(e->rtty_dem, 0x01);
    p->slot_updateStatus();
    QVERIFY(p->receiveView()->toPlainText().endsWith('E'));
    p->functionButton(1)->click();
    QCOMPARE(p->txState(), 1);
}

void TstDialogModem::closingWhileSending()
{
    m_store->setParamItem(kW, "mdmmode", 0);
    DialogModem* p = open();
    TrxLog trxLog(p);
    QList<int>& trx = trxLog.values;
    p->postMessage("a long message for the air");
    p->slot_updateStatus();
    delete p;
    m_panel = nullptr;
    QVERIFY(trx.count() >= 1);
    QCOMPARE(trx.last(), 0);
    QVERIFY(m_scope->markers.isEmpty());
}

void TstDialogModem::playbackStall_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("holdMs");   // -1: held until the panel is off the air
    QTest::addColumn<bool>("reported");
    QTest::newRow("BPSK, held") << 0 << -1 << true;
    QTest::newRow("RTTY, held") << 1 << -1 << true;
    QTest::newRow("BPSK, short") << 0 << 300 << false;
}

// The device stops taking the message's audio: held, the panel goes off the
// air and says why in its title until the next message; short, the message
// goes out to its end and nothing is said.
void TstDialogModem::playbackStall()
{
    QFETCH(int, mode);
    QFETCH(int, holdMs);
    QFETCH(bool, reported);
    writeControl("speed 1\n");
    m_store->setParamItem(kW, "mdmmode", mode);
    DialogModem* p = open();
    VNModem* e = p->modemEngine();
    TrxLog trxLog(p);
    QList<int>& trx = trxLog.values;
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(0)->click();  // MSG 1, 23 characters
    auto sent = [&] { return mode == 0 ? e->psk_mod->sent_count.load() : rtty_mod_get_sent_counter(e->rtty_mod); };
    QVERIFY(krtest::waitFor([&] { return trx == QList<int>({1}) && sent() > 0; }, 60000));
    // A check that fails during the stall leaves no stalled device to the next case.
    const auto unstall = qScopeGuard([] { writeControl("speed 1\nplayback.stall 0\n"); });
    writeControl("speed 1\nplayback.stall 1\n");
    if (holdMs >= 0) {
        QTest::qWait(holdMs);
        writeControl("speed 1\nplayback.stall 0\n");
    }
    QVERIFY2(krtest::waitFor([&] { return p->txState() == 0; }, 90000), "off the air");
    writeControl("speed 1\nplayback.stall 0\n");
    QCOMPARE(trx, QList<int>({1, 0}));
    const QString report = QStringLiteral(", No audio, transmission stopped");
    if (reported)
        QVERIFY2(krtest::waitFor([&] { return p->panelTitle().endsWith(report); }, 10000), qPrintable(p->panelTitle()));
    QCOMPARE(p->txReport().isEmpty(), !reported);
    QCOMPARE(p->panelTitle().endsWith(report), reported);
    // The next message goes out; the report is gone with it.
    p->functionButton(1)->click();  // MSG 2
    QVERIFY(krtest::waitFor([&] { return trx.size() == 3; }, 60000));
    QVERIFY(p->txReport().isEmpty());
    QVERIFY(krtest::waitFor([&] { return !p->panelTitle().endsWith(report); }, 10000));
    QVERIFY(krtest::waitFor([&] { return trx.size() == 4 && p->txState() == 0; }, 60000));
    QCOMPARE(trx, QList<int>({1, 0, 1, 0}));
    QVERIFY(p->txReport().isEmpty());
}

void TstDialogModem::endUnkeysWhileThePanelIsHeld_data()
{
    QTest::addColumn<bool>("stall");
    QTest::newRow("played out") << false;
    QTest::newRow("given up on") << true;
}

// The message's end reaches the program's un-key (the hook) from the
// engine's transmit thread while the panel's thread is held (a slow command,
// a long slot): its tick, which would see the end, does not run meanwhile.
void TstDialogModem::endUnkeysWhileThePanelIsHeld()
{
    QFETCH(bool, stall);
    writeControl("speed 1\n");
    m_store->setParamItem(kW, "mdmmode", 0);
    // Shared with the hook: a case that stops at a failed check leaves the
    // panel (and a message that may still end) to cleanup.
    struct Unkeys
    {
        std::atomic<int> runs{0};
        std::atomic<bool> inPanelThread{false};
    };
    const auto seen = std::make_shared<Unkeys>();
    std::atomic<int>& unkeys = seen->runs;
    DialogModem* p = new DialogModem(m_parent.get(), m_store.get(), 0, 264, 800, 216);
    m_panel = p;
    p->setTransmitEndHook([seen, panelThread = std::this_thread::get_id()] {
        if (std::this_thread::get_id() == panelThread)
            seen->inPanelThread = true;
        ++seen->runs;
    });
    p->setScope(m_scope);
    p->setUp();
    TrxLog trxLog(p);
    QList<int>& trx = trxLog.values;
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(stall ? 0 : 1)->click();  // MSG 1, 23 characters; MSG 2, "TU 73"
    QVERIFY2(krtest::waitFor([&] { return trx == QList<int>({1}); }, 60000), "the panel never keyed");
    const auto unstall = qScopeGuard([] { writeControl("speed 1\nplayback.stall 0\n"); });
    if (stall)
        writeControl("speed 1\nplayback.stall 1\n");

    // From here until the un-key this thread processes no event.
    QElapsedTimer held;
    held.start();
    while (unkeys.load() == 0 && held.elapsed() < 90000)
        QThread::msleep(10);
    QVERIFY2(unkeys.load() == 1, qPrintable(QStringLiteral("no un-key %1 ms into the hold of the panel's thread")
                                                .arg(held.elapsed())));
    qInfo("un-keyed %lld ms into the hold", held.elapsed());
    QVERIFY(!seen->inPanelThread.load());
    QCOMPARE(trx, QList<int>({1}));

    // The panel, running again, sees the end too.
    writeControl("speed 1\nplayback.stall 0\n");
    QVERIFY2(krtest::waitFor([&] { return p->txState() == 0; }, 60000), "the panel never went off the air");
    QCOMPARE(trx, QList<int>({1, 0}));
    QCOMPARE(unkeys.load(), 1);
}

// A playback device that did not open leaves no one to end a transmission:
// a macro keys nothing, and the panel says why.
void TstDialogModem::withoutPlaybackNothingIsKeyed()
{
    const QString conf = krtest::sysroot() + QStringLiteral("/tmp/empty-asound.conf");
    QDir().mkpath(QFileInfo(conf).path());
    QFile c(conf);
    QVERIFY(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
    c.write("# nothing\n");
    c.close();
    const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
    m_store->setParamItem(kW, "mdmmode", 0);
    DialogModem* p = open();
    qputenv("ALSA_CONFIG_PATH", saved);
    QVERIFY(!p->modemEngine()->modRunning());
    TrxLog trxLog(p);
    QList<int>& trx = trxLog.values;
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(1)->click();
    p->slot_updateStatus();
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 0);
    QVERIFY(!p->modemEngine()->transmitting.load());
    QCOMPARE(trx, QList<int>());
    QVERIFY2(p->panelTitle().endsWith(", No audio, transmission stopped"), qPrintable(p->panelTitle()));
}

void TstDialogModem::firstRedrawHandsSettings()
{
    // The stored squelch 0 (the default) reaches the engine at once.
    m_store->setParamItem(kW, "modemsql", 0);
    m_store->setParamItem(kW, "modemafc", 0);
    m_store->setParamItem(kW, "mdmmode", 0);
    DialogModem* p = open();
    QCOMPARE(p->modemEngine()->squelch_threshold.load(), 0.0f);
    QCOMPARE(p->modemEngine()->afc_enabled.load(), false);
    QCOMPARE(p->modemEngine()->mode.load(), 0);
}

void TstDialogModem::cwFromModeKey()
{
    QVERIFY(krtest::layGpioChip());
    m_store->setParamItem(kW, "mdmmode", 1);
    m_store->setParamItem(kW, "ks", 50);  // 24 ms units
    m_store->setParamItem(kW, "msg02", QString("EE"));
    DialogModem* p = open();
    // MODE steps RTTY to CW (the stored range reaches 2).
    pressKey(p, Qt::Key_F2);
    QCOMPARE(m_store->paramItem(kW, "mdmmode").value.toInt(), 2);
    QCOMPARE(p->modemEngine()->mode.load(), 2);
    QVERIFY(p->buttonHtml(1).contains(">CW<"));
    p->slot_updateStatus();
    // Decoder characters reach the view.
    p->modemEngine()->squelch_closed = false;
    // A macro keys the line through the Morse sender.
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    p->functionButton(1)->click();
    p->slot_updateStatus();
    QVERIFY(p->morseBusy());
    QCOMPARE(p->modemEngine()->rx_gain.load(), 0.0f);
    QVERIFY(krtest::waitFor([&] { return !p->morseBusy(); }, 20000));
    QCOMPARE(p->modemEngine()->rx_gain.load(), 1.0f);
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 0);
    QFile log(krtest::gpioLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QCOMPARE(text.count("value 0"), 2);
    QVERIFY(text.contains("request gpiochip0 203 morsesender output 1"));
    QVERIFY(text.trimmed().endsWith("release"));
}

// The panel closed while a long CW macro keys at 5 WPM: the sender ends
// when the panel's loop does, not when the panel is deleted later, and the
// line is left released.
void TstDialogModem::closingEndsTheKeying()
{
    QVERIFY(krtest::layGpioChip());
    const QString gpioLog = krtest::gpioLogPath();
    auto logText = [&] {
        QFile f(gpioLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    m_store->setParamItem(kW, "mdmmode", 2);
    m_store->setParamItem(kW, "ks", 5);   // 240 ms units: the macro keys for over a minute
    m_store->setParamItem(kW, "msg01", QString("0000000000000000"));
    m_panel = new DialogModem(m_parent.get(), m_store.get(), 0, 264, 800, 216);
    m_panel->setScope(m_scope);
    DialogModem* p = m_panel;
    bool keyed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, p, [&] {
        if (!p->isVisible())
            return;
        if (!p->macroPage()) {
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
            QCoreApplication::sendEvent(p, &ctrl4);
            p->functionButton(0)->click();
            p->slot_updateStatus();
            return;
        }
        // Closed once the line is down (the first dash of the first 0).
        if (logText().contains("value 0")) {
            keyed = true;
            p->close();
        }
    });
    watch.start(20);
    QTimer::singleShot(60000, p, [p] { p->close(); });
    p->exec();
    watch.stop();
    QVERIFY2(keyed, "the macro never keyed the line");
    QVERIFY2(krtest::waitFor([&] { return !p->morseBusy(); }, 20000),
             "the sender still ran 20 s after the panel closed");
    const QString text = logText();
    const QStringList lines = text.trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.last().endsWith("release") && lines.at(lines.size() - 2).endsWith("value 1"),
             qPrintable(text.right(300)));
    QVERIFY2(text.count("value 0") < 80, "the whole macro was keyed");
}

KR_TEST_MAIN_GUI(TstDialogModem)
#include "tst_dialogmodem.moc"

void TstDialogModem::messageRefusedOnAnotherTransmission_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("keeper");
    const struct
    {
        const char* name;
        VAirGuard::Source keeper;
    } keepers[] = {{"PTT", VAirGuard::Ptt},         {"CAT", VAirGuard::Cat},
                   {"SWR sweep", VAirGuard::Sweep}, {"tune", VAirGuard::Tune},
                   {"calibration", VAirGuard::Calibration}, {"board", VAirGuard::Board}};
    for (int mode : {0, 1, 2})
        for (const auto& k : keepers)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(VNModem::modeName(mode), QLatin1String(k.name))))
                << mode << uint(k.keeper);
}

// A message asked for while another source keeps the air is refused in
// the panel: it stops, the title says why, nothing is modulated, keyed or
// echoed as sent; once the air is free the next message goes out.
void TstDialogModem::messageRefusedOnAnotherTransmission()
{
    QFETCH(int, mode);
    QFETCH(uint, keeper);
    m_store->setParamItem(kW, "mdmmode", mode);
    auto keepers = std::make_shared<std::atomic<unsigned>>(keeper);
    m_store->airGuard.setKeepers([keepers] { return keepers->load(); });
    auto guardOff = qScopeGuard([this] { m_store->airGuard.setKeptTest(nullptr); });
    DialogModem* p = open();
    VNModem* e = p->modemEngine();
    TrxLog trxLog(p);
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    const QString before = p->receiveView()->toPlainText();
    p->functionButton(1)->click();  // MSG 2 "TU 73"
    QCOMPARE(p->txState(), 1);
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 0);
    QVERIFY(!e->transmitting.load());
    QVERIFY(!p->morseBusy());
    QVERIFY2(p->txReport().contains(QLatin1String("TRANSMITTING: KEY IGNORED")), qPrintable(p->txReport()));
    QVERIFY(p->panelTitle().contains(QLatin1String("TRANSMITTING: KEY IGNORED")));
    p->slot_updateStatus();
    QVERIFY(trxLog.values.isEmpty());
    QVERIFY(!p->receiveView()->toPlainText().contains(QLatin1String("TU")));
    QCOMPARE(p->receiveView()->textColor(), QColor(Qt::green));
    if (mode == 2)
        return;   // a CW message's own line is the Morse sender's test
    // The air free again: the next message goes out at once.
    keepers->store(0);
    p->functionButton(1)->click();
    p->slot_updateStatus();
    QCOMPARE(p->txState(), 2);
    QVERIFY(e->transmitting.load());
    QVERIFY(p->txReport().isEmpty());
}

void TstDialogModem::messageAcrossABoardLoss_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("when");
    for (int mode : {0, 1, 2})
        for (const char* when : {"lost before the ask", "lost while sending", "another asks while it sends"})
            QTest::addRow("%s, %s", qPrintable(VNModem::modeName(mode)), when) << mode << QString(when);
    // The board's own transmit request (a CW message keys its own line).
    for (int mode : {0, 1})
        for (const char* when : {"lost between the ask and the key-on", "its key-on never reaches the board"})
            QTest::addRow("%s, %s", qPrintable(VNModem::modeName(mode)), when) << mode << QString(when);
}

// The message holds the owner's grant from its ask to its end. Asked while
// the board is counted out it is refused and the title says why; a board
// loss while it goes out (CW keying its own line included) ends it at once,
// un-keyed from the thread that counted the board out, and the title says
// why; nothing keys after the board's return. While it holds the air
// another source's ask is refused.
void TstDialogModem::messageAcrossABoardLoss()
{
    QFETCH(int, mode);
    QFETCH(QString, when);
    writeControl("speed 1\n");
    QVERIFY(krtest::layGpioChip());
    m_store->setParamItem(kW, "mdmmode", mode);
    m_store->setParamItem(kW, "ks", 5);   // 240 ms units
    if (mode == 2)
        m_store->setParamItem(kW, "msg01", QString(40, '0'));   // keyed for over three minutes
    auto unkeys = std::make_shared<std::atomic<int>>(0);
    // The key-ons the board took, as the program counts them.
    auto keyOns = std::make_shared<std::atomic<quint64>>(3);
    DialogModem* p = new DialogModem(m_parent.get(), m_store.get(), 0, 264, 800, 216);
    m_panel = p;
    p->setTransmitEndHook([unkeys] { ++*unkeys; });
    p->setKeyOnCount([keyOns] { return keyOns->load(); });
    p->setScope(m_scope);
    p->setUp();
    VNModem* e = p->modemEngine();
    TrxLog trxLog(p);
    auto back = qScopeGuard([this] { m_store->airGuard.setBoardLost(false); });
    QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::sendEvent(p, &ctrl4);
    auto keyedLines = [] { return krtest::gpioLines().filter("value 1").size(); };
    auto sending = [&] { return mode == 2 ? p->morseBusy() : e->transmitting.load(); };

    if (when == "lost before the ask") {
        m_store->airGuard.setBoardLost(true);
        p->functionButton(0)->click();   // MSG 1
        p->slot_updateStatus();
        QCOMPARE(p->txState(), 0);
        QVERIFY(!sending());
        QVERIFY(!p->holdsAir());
        QVERIFY2(p->panelTitle().contains("BASEBAND DISCONNECTED"), qPrintable(p->panelTitle()));
        m_store->airGuard.setBoardLost(false);
        for (int i = 0; i < 5; ++i)
            p->slot_updateStatus();
        QVERIFY(trxLog.values.isEmpty());
        QVERIFY(!sending());
        QCOMPARE(keyedLines(), 0);
        return;
    }
    if (when == "lost between the ask and the key-on") {
        p->functionButton(0)->click();   // MSG 1
        p->slot_updateStatus();   // granted and modulating; keyed at the next look
        QVERIFY(p->holdsAir());
        QVERIFY(e->transmitting.load());
        std::thread link([this] { m_store->airGuard.setBoardLost(true); });
        link.join();
        // The look that would key comes before the panel hears of the
        // loss: its grant is gone, so it keys nothing.
        p->slot_updateStatus();
        QVERIFY(trxLog.values.isEmpty());
        QVERIFY2(krtest::waitFor([&] { return !sending(); }, 30000), "the message went on after the board was lost");
        QVERIFY2(krtest::waitFor([&] { return p->panelTitle().contains("BASEBAND DISCONNECTED"); }, 30000),
                 qPrintable(p->panelTitle()));
        QVERIFY(trxLog.values.isEmpty());
        QCOMPARE(m_store->airGuard.granted(), VAirGuard::Sources(0));
        return;
    }
    p->functionButton(0)->click();   // MSG 1
    p->slot_updateStatus();
    QVERIFY(p->holdsAir());
    QVERIFY2(krtest::waitFor([&] { return mode == 2 ? keyedLines() > 0 : trxLog.values == QList<int>({1}); }, 60000),
             "the message never keyed");
    if (when == "its key-on never reaches the board") {
        // Modulated for a while, its key-on not on the board: nothing is
        // shown as sent.
        auto modulated = [&] {
            return mode == 0 ? e->psk_mod->sent_count.load() : rtty_mod_get_sent_counter(e->rtty_mod);
        };
        QVERIFY2(krtest::waitFor([&] { return modulated() >= 4; }, 60000), "the message was never modulated");
        p->slot_updateStatus();
        QVERIFY2(!p->receiveView()->toPlainText().contains("CQ"), qPrintable(p->receiveView()->toPlainText()));
        // The link tells the failed write: the owner takes the grant back
        // from its thread, and the panel un-keys there and ends.
        const int unkeysBefore = unkeys->load();
        std::thread link([this] { m_store->airGuard.takeBack(VAirGuard::Message, VAirGuard::Refusal::KeyOnFailed); });
        link.join();
        QCOMPARE(unkeys->load(), unkeysBefore + 1);
        QVERIFY(!p->holdsAir());
        QVERIFY2(krtest::waitFor([&] { return !sending() && p->txState() == 0; }, 30000),
                 "the message went on after its key-on failed");
        QVERIFY2(krtest::waitFor([&] {
            return p->panelTitle().contains("KEY-ON FAILED: TRANSMISSION ENDED") && trxLog.values.endsWith(0);
        }, 30000), qPrintable(p->panelTitle()));
        QVERIFY2(!p->receiveView()->toPlainText().contains("CQ"), qPrintable(p->receiveView()->toPlainText()));
        QCOMPARE(m_store->airGuard.granted(), VAirGuard::Sources(0));
        // The next message goes at once, and shows as sent once its key-on
        // is on the board.
        p->functionButton(1)->click();   // MSG 2 "TU 73"
        p->slot_updateStatus();
        QVERIFY(p->holdsAir());
        QVERIFY(sending());
        QVERIFY2(krtest::waitFor([&] { return trxLog.values.count(1) == 2; }, 30000), "the next message never keyed");
        keyOns->fetch_add(1);
        QVERIFY2(krtest::waitFor([&] { return p->receiveView()->toPlainText().contains("TU"); }, 60000),
                 qPrintable(p->receiveView()->toPlainText()));
        return;
    }
    if (when == "another asks while it sends") {
        VAirGuard::Grant other = m_store->airGuard.acquire(VAirGuard::Cat, "CAT transmit");
        QVERIFY(!other.held());
        QCOMPARE(other.refusal(), VAirGuard::Refusal::Kept);
        QVERIFY(sending());
        return;
    }
    // Counted out from the link's thread: un-keyed there, at once.
    const int unkeysBefore = unkeys->load();
    std::thread link([this] { m_store->airGuard.setBoardLost(true); });
    link.join();
    QVERIFY(!p->holdsAir());
    if (mode != 2)
        QCOMPARE(unkeys->load(), unkeysBefore + 1);
    if (mode == 2) {
        // The panel's thread is busy meanwhile (it processes no event here):
        // the sender lets its line go all the same.
        QElapsedTimer held;
        held.start();
        while (!krtest::gpioLineReleased() && held.elapsed() < krtest::scaledMs(30000))
            QThread::msleep(10);
        QVERIFY2(krtest::gpioLineReleased(),
                 qPrintable(QStringLiteral("the CW line still keyed %1 ms after the board was lost, the panel's "
                                           "thread busy: %2")
                                .arg(held.elapsed())
                                .arg(krtest::gpioLines().join('|'))));
    }
    QVERIFY2(krtest::waitFor([&] { return !sending(); }, 30000), "the message went on after the board was lost");
    QVERIFY2(krtest::waitFor([&] { return p->panelTitle().contains("BASEBAND DISCONNECTED"); }, 30000),
             qPrintable(p->panelTitle()));
    const int keyedAtLoss = keyedLines();
    const int trxAtLoss = trxLog.values.count(1);
    m_store->airGuard.setBoardLost(false);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCOMPARE(keyedLines(), keyedAtLoss);
    QCOMPARE(trxLog.values.count(1), trxAtLoss);
    QVERIFY(!sending());
    QCOMPARE(m_store->airGuard.granted(), VAirGuard::Sources(0));
}

// A CW message's grant taken back from another thread (the board lost, the
// power key) just as the message ends by itself, many times, each a little
// later after the sender let its line go: the panel's end of the take-back
// comes while the sender finishes and its thread deletes it. No thread calls
// into a sender that may be going (the thread checker's build sees it).
void TstDialogModem::cwTakenBackAsItEnds()
{
    QVERIFY(krtest::layGpioChip());
    m_store->setParamItem(kW, "mdmmode", 2);
    m_store->setParamItem(kW, "ks", 50);   // 24 ms units: "E" keys for a tenth of a second
    DialogModem* p = open();
    const int kRounds = 100;
    int taken = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> giveUp{false};
        std::atomic<int> took{0};
        std::thread taker([&, round] {
            // The sender keys its line and lets it go: it finishes and its
            // thread deletes it from here on.
            while (!giveUp.load() && !MorseSender::keying())
                std::this_thread::yield();
            while (!giveUp.load() && MorseSender::keying())
                std::this_thread::yield();
            // 0 to 1.5 ms later, by rounds.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 16 * 100);
            while (!giveUp.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (!giveUp.load())
                took = m_store->airGuard.takeBack(VAirGuard::Morse, VAirGuard::Refusal::BoardLost);
        });
        auto stopTaker = [&] {
            giveUp = true;
            if (taker.joinable())
                taker.join();
        };
        const auto stopped = qScopeGuard(stopTaker);
        QVERIFY(p->postMessage(QStringLiteral("E")));
        QVERIFY(p->morseBusy());
        QVERIFY2(krtest::waitFor([&] { return !p->morseBusy(); }, 30000),
                 qPrintable(QStringLiteral("round %1: the message did not end").arg(round)));
        stopTaker();
        // A take-back that found the grant is told on the panel.
        if (took.load() > 0) {
            ++taken;
            QVERIFY2(krtest::waitFor([&] { return !p->txReport().isEmpty(); }, 30000),
                     qPrintable(QStringLiteral("round %1: the take-back was never told").arg(round)));
        }
        QVERIFY2(krtest::gpioLineReleased(),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(krtest::gpioLines().join('|'))));
        QVERIFY(!p->holdsAir());
        QCOMPARE(m_store->airGuard.granted(), VAirGuard::Sources(0));
    }
    qInfo("%d of %d grants taken back before the panel let them go", taken, kRounds);
    QVERIFY2(taken > 0, "no take-back came before the message's end freed the air");
}
