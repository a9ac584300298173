#include "heldwindowsim.h"
#include "mainwidgettest.h"
#include "simharness.h"

#include "../cat/civpeer.h"

#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civscopeline.h"
#include "vnmisc.h"
#include "vvfofreqwidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace mwtest;

namespace {

// A scope frame to controller E0: preamble and addresses, 27 00, the fixed
// bytes, the front frequency, the span, the 475 levels and FD.
constexpr int kScopeFrameSize = 4 + 6 + 5 + 6 + CivScopeLine::Points + 1;

bool isScopeFrame(const QByteArray& f)
{
    return f.size() == kScopeFrameSize && f.startsWith(civReply("27 00").left(6));
}

QByteArray bcdFrequency(quint64 hz)
{
    QByteArray out;
    CivDevice::freq2bcd(hz, out);
    return out;
}

// Every scope frame in a stretch of received bytes.
int countScopeFrames(const QByteArray& bytes)
{
    int n = 0;
    int at = 0;
    const QByteArray head = civReply("27 00").left(6);
    while ((at = bytes.indexOf(head, at)) >= 0) {
        ++n;
        at += head.size();
    }
    return n;
}

} // namespace

// The window's side of the CAT server, end to end: a CAT program on the
// simulator's outside ends (ext/civ for the serial port, ext/bt for the
// Bluetooth serial port) tunes the board, keys the transmitter, sets the
// system clock and zone, streams the window's scope line, and keeps the
// server busy while the window goes down.
class TestMainWidgetCatSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<QSignalSpy> m_posts;
    CivPeer m_civ;
    CivPeer m_bt;

    bool boardHas(const QString& field, const QString& value, int timeoutMs = 30000)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, timeoutMs);
    }

    // Sends a request on `peer` and returns the next frame that is not a
    // scope frame: the reply (the server answers one request at a time).
    QByteArray ask(CivPeer& peer, const char* hexBody)
    {
        peer.drain();
        peer.write(civRequest(hexBody));
        for (;;) {
            const QByteArray f = peer.readFrame(10000);
            if (!isScopeFrame(f))
                return f;
        }
    }

    // The Bluetooth end answers once the server has the link open; a
    // request sent while it reopens the link may be lost, so it is retried.
    bool askBluetooth(const char* hexBody, const QByteArray& expected)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            m_bt.drain();
            m_bt.write(civRequest(hexBody));
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 2000) {
                const QByteArray f = m_bt.readFrame(2000);
                if (f == expected)
                    return true;
                if (f.isEmpty())
                    break;
            }
        }
        return false;
    }

    // Command-log entries from index `from` on, fields joined, quotes gone.
    static QStringList commandsSince(int from)
    {
        QStringList out;
        const QStringList lines = krtest::commandLog();
        for (int i = from; i < lines.size(); ++i)
            out << lines[i].section(QLatin1Char('\t'), 3).replace(QLatin1Char('\t'), QLatin1Char(' ')).remove('\'');
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("vfoa", "freq", 7099000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14074000);
            s.setParamItem("wparam", "wf_speed", 0);
            s.setParamItem("wparam", "fftdec", 0);
        });
        w = std::make_unique<MainWidget>();
        m_posts = postSpy(w.get());
        QVERIFY(w->civAdmin);
        QVERIFY(m_civ.openNode(krtest::sysroot() + "/ext/civ"));
        QVERIFY(m_bt.openNode(krtest::sysroot() + "/ext/bt"));
        QVERIFY(boardHas("vfoa:freq", "7099000"));
        // The server discards what reached its port before it opened it.
        QVERIFY2(krtest::waitFor([&] { return ask(m_civ, "19 00") == civReply("19 00 A4"); }, 60000),
                 "waited 60 s for the CAT server to answer");
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    void frequencySetByCatReachesBoardAndWindow_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<quint64>("hz");
        QTest::newRow("set 14.074 MHz") << QByteArray("05 00 40 07 14 00") << quint64(14074000);
        QTest::newRow("transceive 7.1 MHz") << QByteArray("00 00 00 10 07 00") << quint64(7100000);
        QTest::newRow("set 50.313 MHz") << QByteArray("05 00 30 31 50 00") << quint64(50313000);
        QTest::newRow("set 3.573 MHz") << QByteArray("05 00 30 57 03 00") << quint64(3573000);
    }
    void frequencySetByCatReachesBoardAndWindow()
    {
        QFETCH(QByteArray, request);
        QFETCH(quint64, hz);
        QCOMPARE(ask(m_civ, request.constData()), civReply("FB"));
        QVERIFY(boardHas("vfoa:freq", QString::number(hz)));
        QVERIFY(krtest::waitFor([&] { return w->bigFreqDisplay->frequency == qint64(hz); }));
        // Read back by CAT as the board has it.
        QCOMPARE(ask(m_civ, "03"), civReply(QByteArray(1, 0x03) + bcdFrequency(hz)));
    }

    void transmitKeyedAndReleasedByCat()
    {
        m_posts->clear();
        QCOMPARE(ask(m_civ, "1C 00 01"), civReply("FB"));
        QVERIFY(boardHas("civptt", "1"));
        QVERIFY(boardHas("tx", "1"));
        // The board's report brings the transmit state back to the window.
        QVERIFY(krtest::waitFor([&] { return w->dispItem.tx == 1; }, 20000));
        QCOMPARE(ask(m_civ, "1C 00"), civReply("1C 00 01"));
        QVERIFY(posts(*m_posts).contains(Post("civptt", 1)));

        QCOMPARE(ask(m_civ, "1C 00 00"), civReply("FB"));
        QVERIFY(boardHas("civptt", "0"));
        QVERIFY(boardHas("tx", "0"));
        QVERIFY(krtest::waitFor([&] { return w->dispItem.tx == 0; }, 20000));
        // The release went from the CAT server's thread, not by the window.
        QVERIFY(!posts(*m_posts).contains(Post("civptt", 0)));
    }

    // The window's thread held (a slow command, a long slot): CAT's
    // transmit off, and its port's silence with a request standing, un-key
    // the board from the CAT server's thread; a transmit on that the window
    // handles only after the off keys nothing. This thread holds itself:
    // from the hold on it processes no event until the board answers.
    void catEndsWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("keyed, then transmit off while held") << "off";
        QTest::newRow("keyed, then the port falls silent while held") << "silence";
        QTest::newRow("transmit on and off while held") << "on and off";
    }
    void catEndsWhileTheWindowIsHeld()
    {
        QFETCH(QString, way);
        CivDevice* server = w->civAdmin->civDevice;
        const CivDevice::Timings saved = server->timings();
        const auto restore = qScopeGuard([&] { server->setTimings(saved); });
        if (way == QLatin1String("silence")) {
            // About 3 s of silence ends the request.
            CivDevice::Timings t = saved;
            t.silenceParses = 60;
            server->setTimings(t);
        }
        // The tuner's change is refused while anything keeps, an earlier
        // case's transmission included until the board's report of its end.
        QVERIFY2(airClear(m_sim, *w), "an earlier case's transmission is still kept");
        w->paramAdmin->setParamItem("wparam", "atue", 0);
        if (way != QLatin1String("on and off")) {
            QCOMPARE(ask(m_civ, "1C 00 01"), civReply("FB"));
            QVERIFY2(boardHas("tx", "1"), "CAT never keyed the board");
        }
        m_posts->clear();

        krtest::HeldWindowSim held;
        QVERIFY(held.connect());
        // From here until `tx` is read back this thread processes no event.
        QElapsedTimer sinceHeld;
        sinceHeld.start();
        if (way == QLatin1String("off")) {
            QCOMPARE(ask(m_civ, "1C 00 00"), civReply("FB"));
        } else if (way == QLatin1String("on and off")) {
            QCOMPARE(ask(m_civ, "1C 00 01"), civReply("FB"));
            QCOMPARE(ask(m_civ, "1C 00 00"), civReply("FB"));
            // The tuner's on, queued to the window behind the transmit on:
            // once it shows, the window has handled that too.
            QCOMPARE(ask(m_civ, "1C 01 01"), civReply("FB"));
        }
        QString tx;
        const bool unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 60000, &tx);
        const qint64 ms = sinceHeld.elapsed();
        QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 %2 ms into the hold of the "
                                                    "window's thread (%3)").arg(tx).arg(ms).arg(way)));
        qInfo("un-keyed %lld ms into the hold (%s)", ms, qPrintable(way));

        // The window runs again and handles what CAT sent meanwhile late.
        if (way == QLatin1String("on and off"))
            QVERIFY2(krtest::waitFor([&] { return w->paramAdmin->paramItem("wparam", "atue").value.toInt() == 1; },
                                     20000),
                     "the window never handled the requests CAT queued while it was held");
        QTest::qWait(500);
        QCOMPARE(m_sim.value("get tx"), QString("0"));
        QVERIFY(!posts(*m_posts).contains(Post("civptt", 1)));
        if (way == QLatin1String("on and off")) {
            QVERIFY(airClear(m_sim, *w));
            QCOMPARE(ask(m_civ, "1C 01 00"), civReply("FB"));
        }
        // And CAT keys and un-keys as before.
        QCOMPARE(ask(m_civ, "1C 00 01"), civReply("FB"));
        QVERIFY2(boardHas("tx", "1"), "CAT no longer keys");
        QCOMPARE(ask(m_civ, "1C 00 00"), civReply("FB"));
        QVERIFY2(boardHas("tx", "0"), "CAT no longer un-keys");
    }

    // A CAT program that keys the transmitter and then goes quiet does not
    // leave it keyed: after about ten silent seconds the server releases it.
    void silentCatProgramReleasesTheTransmitter()
    {
        QCOMPARE(ask(m_civ, "1C 00 01"), civReply("FB"));
        QVERIFY(boardHas("tx", "1"));
        QVERIFY(boardHas("tx", "0", 40000));
        QCOMPARE(m_sim.value("get civptt"), QString("0"));
    }

    void clockFramesSetZoneDateAndTime_data()
    {
        QTest::addColumn<QByteArray>("offsetFrame");
        QTest::addColumn<QByteArray>("profileLine");
        QTest::addColumn<QByteArray>("clockFrame");
        QTest::addColumn<QString>("dateCommand");
        QTest::addColumn<QByteArray>("offsetAnswer");
        QTest::newRow("UTC+8") << QByteArray("1A 05 01 70 08 00 00") << QByteArray("export TZ=Etc/GMT-8")
                               << QByteArray("1A 05 01 66 07 05") << "date -s 07:05" << QByteArray("FB");
        QTest::newRow("UTC-5") << QByteArray("1A 05 01 70 05 00 01") << QByteArray("export TZ=Etc/GMT+5")
                               << QByteArray("1A 05 01 65 20 24 03 15") << "date -s 2024-03-15" << QByteArray("FB");
        QTest::newRow("UTC+14") << QByteArray("1A 05 01 70 14 00 00") << QByteArray("export TZ=Etc/GMT-14")
                                << QByteArray("1A 05 01 66 23 59") << "date -s 23:59" << QByteArray("FB");
        QTest::newRow("UTC") << QByteArray("1A 05 01 70 00 00 00") << QByteArray("export TZ=Etc/GMT+0")
                             << QByteArray("1A 05 01 65 20 37 12 31") << "date -s 2037-12-31" << QByteArray("FB");
        // Half an hour has no Etc/GMT zone: refused (FA), the profile keeps
        // its line.
        QTest::newRow("UTC+5:30 refused") << QByteArray("1A 05 01 70 05 30 00") << QByteArray("export TZ=Etc/GMT+3")
                                          << QByteArray("1A 05 01 66 12 00") << "date -s 12:00" << QByteArray("FA");
    }
    void clockFramesSetZoneDateAndTime()
    {
        QFETCH(QByteArray, offsetFrame);
        QFETCH(QByteArray, profileLine);
        QFETCH(QByteArray, clockFrame);
        QFETCH(QString, dateCommand);
        QFETCH(QByteArray, offsetAnswer);
        QVERIFY(writeSysrootFile("/etc/profile", "# profile\nexport TZ=Etc/GMT+3\nexport PATH=/bin\n"));
        QVERIFY2(krtest::waitFor([] { return !vnmisc_clock_commands_pending(); }, 30000), "an earlier clock change");
        const int from = krtest::commandLog().size();
        QCOMPARE(ask(m_civ, offsetFrame.constData()), civReply(offsetAnswer.constData()));
        QCOMPARE(ask(m_civ, clockFrame.constData()), civReply("FB"));
        // The two requests reach the window in order and the clock's queue
        // keeps it, so once the clock is set the zone request has been
        // carried out. Other work (the Wi-Fi poll, the start-up's lines) may
        // be logged in between: only the clock's commands are compared.
        const auto clockCommands = [&] {
            return commandsSince(from).filter(QRegularExpression("^(date|hwclock) "));
        };
        const QStringList expected({dateCommand, "hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"});
        QVERIFY2(krtest::waitFor([&] { return clockCommands().size() >= expected.size(); }, 60000),
                 qPrintable(commandsSince(from).join(" | ")));
        QCOMPARE(clockCommands(), expected);
        QCOMPARE(readSysrootFile("/etc/profile"), "# profile\n" + profileLine + "\nexport PATH=/bin\n");
    }

    void scopeStreamCarriesTheWindowsLine()
    {
        // One report a second: the window's line stays put between them.
        QVERIFY(m_sim.command("period 1000").startsWith("OK"));
        const quint64 hz = w->paramAdmin->vfoFront("freq").value.toULongLong();
        QVERIFY(askBluetooth("27 11 01", civReply("FB")));
        m_civ.drain();

        // The window offers its line on its display tick, so it must keep
        // ticking while the test waits; a frame carries the line the window
        // had when the server took it, which may be one report old by the
        // time the frame is read, so every line the window showed counts.
        QList<QByteArray> shown;
        auto noteWindowLine = [&] {
            QCoreApplication::processEvents();
            const QVector<float>& line = w->catScopeLine();
            if (line.size() != CivScopeLine::Points)
                return;
            QByteArray bytes;
            for (float level : line)
                bytes.append(char(CivScopeLine::levelToByte(level)));
            if (shown.isEmpty() || shown.last() != bytes)
                shown.append(bytes);
        };
        // Until the first reports arrive the window's line is flat: wait
        // for the simulated carriers to stand out of the noise.
        auto spread = [](const QByteArray& levels) {
            const auto mm = std::minmax_element(levels.begin(), levels.end(),
                                                [](char a, char b) { return uchar(a) < uchar(b); });
            return levels.isEmpty() ? 0 : uchar(*mm.second) - uchar(*mm.first);
        };
        QVERIFY(krtest::waitFor([&] {
            noteWindowLine();
            return !shown.isEmpty() && spread(shown.last()) > 15;
        }, 20000));

        QByteArray frame;
        bool matched = false;
        QElapsedTimer t;
        t.start();
        QElapsedTimer sinceAsk;
        sinceAsk.start();
        while (!matched && t.elapsed() < 30000) {
            // A CAT program that only listens goes silent to the server,
            // which ends the stream after about ten seconds: ask again.
            if (sinceAsk.elapsed() > 5000) {
                m_bt.write(civRequest("27 11 01"));
                sinceAsk.restart();
            }
            noteWindowLine();
            frame = m_bt.readFrame(50);
            if (!isScopeFrame(frame))
                continue;
            noteWindowLine();
            const QByteArray levels = frame.mid(kScopeFrameSize - 1 - CivScopeLine::Points, CivScopeLine::Points);
            matched = shown.contains(levels) && spread(levels) > 15;
        }
        QVERIFY2(matched, "no scope frame carried the window's line");
        QCOMPARE(frame.mid(4, 6), QByteArray::fromHex("270000010100"));
        QCOMPARE(frame.mid(10, 5), bcdFrequency(hz));
        QCOMPARE(uchar(frame.at(kScopeFrameSize - 1)), uchar(0xFD));
        // The serial port's controller never gets the stream.
        QCOMPARE(countScopeFrames(m_civ.readFor(1500)), 0);

        // Streaming off: the lines are taken but no longer sent.
        QVERIFY(askBluetooth("27 11 00", civReply("FB")));
        QCOMPARE(countScopeFrames(m_bt.readFor(3000)), 0);
        QVERIFY(m_sim.command("period 30").startsWith("OK"));
    }

    // The board reports transmitting by itself, then its reports stop while
    // its link stays up (a hung board): once the window says the board
    // sends no reports, CAT is told neither a transmission nor its power.
    void reportSilenceEndsTheReportedTransmission()
    {
        const auto restore = qScopeGuard([this] {
            m_sim.command("status clear 1");
            m_sim.command("period 30");
        });
        QVERIFY(m_sim.command("status set 1").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return ask(m_civ, "1C 00") == civReply("1C 00 01"); }, 20000));
        QVERIFY(krtest::waitFor([&] { return ask(m_civ, "15 11") != civReply("15 11 00 00"); }, 20000));

        // The next report would come a minute later, and say receive.
        QVERIFY(m_sim.command("period 60000").startsWith("OK"));
        QVERIFY(m_sim.command("status clear 1").startsWith("OK"));
        const QString notice = QStringLiteral("THE BASEBAND SENDS NO REPORTS");
        QVERIFY(krtest::waitFor([&] { return !w->infoLabel->isHidden() && w->infoLabel->text() == notice; }, 30000));
        QVERIFY(!w->baseband->basebandLost);
        QCOMPARE(ask(m_civ, "1C 00"), civReply("1C 00 00"));
        QCOMPARE(ask(m_civ, "15 11"), civReply("15 11 00 00"));

        QVERIFY(m_sim.command("period 30").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return w->infoLabel->isHidden(); }, 20000));
        QCOMPARE(ask(m_civ, "1C 00"), civReply("1C 00 00"));
    }

    // The window goes down while a CAT program floods the server with
    // requests that read and write the store: the server's loop ends and
    // its thread is joined before the store is deleted.
    void windowDestroyedWithCatThreadBusy()
    {
        std::atomic<bool> serverGone{false};
        std::atomic<bool> storeGone{false};
        std::atomic<bool> storeOutlivedServer{false};
        connect(w->civAdmin->civDevice, &QObject::destroyed, [&] { serverGone = true; });
        connect(w->paramAdmin, &QObject::destroyed, [&] {
            storeOutlivedServer = serverGone.load();
            storeGone = true;
        });

        std::atomic<bool> stopFlood{false};
        QByteArray burst;
        for (int i = 0; i < 20; ++i) {
            burst += civRequest(i % 2 ? "05 00 40 07 14 00" : "05 00 00 10 07 00");
            burst += civRequest("03");
            burst += civRequest("04");
            burst += civRequest("1C 00 00");
            burst += civRequest("1A 05 00 62 00");
        }
        QThread* flood = QThread::create([&] {
            while (!stopFlood.load())
                m_civ.write(burst);
        });
        QCOMPARE(ask(m_civ, "05 00 00 00 10 00"), civReply("FB"));
        QVERIFY(krtest::waitFor([&] { return w->paramAdmin->vfoFront("freq").value.toULongLong() == 10000000; }));
        flood->start();
        // The server is at work on the flood.
        QVERIFY(krtest::waitFor([&] { return w->paramAdmin->vfoFront("freq").value.toULongLong() != 10000000; }));
        QTest::qWait(300);
        w.reset();
        QVERIFY(serverGone.load());
        QVERIFY(storeGone.load());
        QVERIFY(storeOutlivedServer.load());

        stopFlood = true;
        flood->wait();
        delete flood;
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetCatSim)
#include "tst_mainwidgetcat_sim.moc"
