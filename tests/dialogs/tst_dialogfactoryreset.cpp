#include "dialogfactoryreset.h"
#include "dialogtest.h"
#include "factoryreseterase.h"
#include "messagecapture.h"
#include "standingate.h"
#include "vcommandrunner.h"
#include "vparamadmin.h"
#include "vprogram.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace dlgtest;

namespace {

bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

const char kRunning[] = "FACTORY RESET RUNNING...\nTHE RADIO RESTARTS WHEN DONE";

// The file the erase of these cases removes, beneath the test's sysroot.
QString marker()
{
    return VPaths::appDir() + QStringLiteral("/erase-marker");
}

// A short erase: the marker's "rm" (held at a gate by the cases), then the
// reboot. Counts how many erases were made.
DialogFactoryReset::EraseSteps shortErase(int* made)
{
    return [made](VParamAdmin*) {
        ++*made;
        return QList<VCommandQueue::Entry>{VCommandQueue::args(QStringLiteral("rm"), {marker()}),
                                           VCommandQueue::line(QStringLiteral("reboot"))};
    };
}

// The command-log lines from `from` on that ran `word` last ("reboot", the
// marker's path).
int ranSince(int from, const QString& word)
{
    return krtest::commandLog().mid(from).filter(QRegularExpression(QRegularExpression::escape("\t" + word) + "$")).size();
}

// OK (0), a blank (1..3) or CANCEL (4), by a click or by its front key.
void press(DialogFactoryReset* d, int button, bool byKey)
{
    if (byKey)
        tapKey(d, Qt::Key_F1 + button);
    else
        d->functionButton(button)->click();
}

bool waitIdle()
{
    return krtest::waitFor([] { return VCommandQueue::factoryErase()->isIdle(); }, 60000);
}

// One short erase of the cases: the marker laid, its "rm" held at a gate
// until let go, on the store whose air the erase holds.
struct HeldErase
{
    explicit HeldErase(VParamAdmin& admin)
        : laid(touch(marker()))
        , from(krtest::commandLog().size())
        , store(admin)
    {
        laid = laid && rm.isLaid();
    }
    // Lets the erase go on and waits until its queue is idle, the board
    // back (also after a failed check, so the next case starts afresh).
    ~HeldErase()
    {
        rm.open();
        waitIdle();
        store.airGuard.setBoardLost(false);
    }

    DialogFactoryReset* panel(QWidget* parent = nullptr)
    {
        auto* d = new DialogFactoryReset(parent, &store, 0, 0, 800, 480);
        d->setEraseSteps(shortErase(&made));
        return d;
    }
    bool started() { return krtest::waitFor([this] { return rm.hasStarted(); }, 60000); }
    // Let go: true once the reboot ran.
    bool letGoToTheReboot()
    {
        rm.open();
        return krtest::waitFor([this] { return ranSince(from, "reboot") > 0; }, 60000);
    }
    QString commandsSince() const { return krtest::commandLog().mid(from).join('\n'); }

    krtest::StandInGate rm{QStringLiteral("/bin/rm")};
    bool laid;
    const int from;
    VParamAdmin& store;
    int made = 0;
};

} // namespace

class TestDialogFactoryReset : public QObject
{
    Q_OBJECT
    // One store for the cases of the erase's run (made once: a store's
    // first start lays its tables); each leaves its air free.
    std::unique_ptr<VParamAdmin> m_store;
    VParamAdmin& store()
    {
        if (!m_store)
            m_store = std::make_unique<VParamAdmin>();
        return *m_store;
    }

private slots:
    // Clicks (0 OK, 1..3 blank, 4 CANCEL) and how many erases they run.
    void twoOksReset_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("erases");
        QTest::addColumn<bool>("armedAfter");
        QTest::addColumn<bool>("open");
        QTest::newRow("one OK arms") << QList<int>{0} << 0 << true << true;
        QTest::newRow("OK, OK resets") << QList<int>{0, 0} << 1 << false << true;
        QTest::newRow("OK, blank, OK arms again") << QList<int>{0, 2, 0} << 0 << true << true;
        QTest::newRow("OK, blank, OK, OK resets") << QList<int>{0, 2, 0, 0} << 1 << false << true;
        QTest::newRow("OK, CANCEL runs nothing") << QList<int>{0, 4} << 0 << false << false;
    }
    void twoOksReset()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, erases);
        QFETCH(bool, armedAfter);
        QFETCH(bool, open);
        int erased = 0;
        auto* dialog = new DialogFactoryReset(nullptr, nullptr, 0, 0, 800, 480);
        QCOMPARE(dialog->objectName(), QStringLiteral(" FACTORY RESET"));
        dialog->setEraseSteps([&erased](VParamAdmin*) {
            ++erased;
            return QList<VCommandQueue::Entry>();
        });
        run<DialogFactoryReset>(dialog, [&](DialogFactoryReset* d) {
            QVERIFY(d->warning().startsWith("WARNING: DO FACTORY RESET"));
            for (int c : clicks)
                d->functionButton(c)->click();
            QCOMPARE(d->isVisible(), open);
            QCOMPARE(d->armed(), armedAfter);
            if (armedAfter)
                QVERIFY(d->warning().endsWith("PRESS OK BUTTON AGAIN..."));
            QCOMPARE(d->erasing(), erases > 0);
        });
        QCOMPARE(erased, erases);
        QVERIFY(waitIdle());
    }

    // OK, OK while a transmission is kept: the erase and the reboot would
    // cut it mid-air. Nothing is erased, the panel says why and is not left
    // armed; once the air is free two OKs reset.
    void refusedWhileATransmissionIsKept()
    {
        VParamAdmin store;
        bool kept = true;
        store.airGuard.setKeptTest([&kept] { return kept; });
        int erased = 0;
        auto* dialog = new DialogFactoryReset(nullptr, &store, 0, 0, 800, 480);
        dialog->setEraseSteps([&erased](VParamAdmin*) {
            ++erased;
            return QList<VCommandQueue::Entry>();
        });
        run<DialogFactoryReset>(dialog, [&](DialogFactoryReset* d) {
            d->functionButton(0)->click();
            d->functionButton(0)->click();
            QCOMPARE(erased, 0);
            QVERIFY(!d->armed());
            QCOMPARE(d->warning(), QString("TRANSMITTING: KEY IGNORED"));
            kept = false;
            d->functionButton(0)->click();
            d->functionButton(0)->click();
            QCOMPARE(erased, 1);
        });
        store.airGuard.setKeptTest(nullptr);
        QVERIFY(waitIdle());
    }

    // Presses while the erase runs (its "rm" held): none erases again or
    // closes the panel, which says the erase runs; the erase goes on to one
    // reboot.
    void pressesDuringTheEraseDoNothing_data()
    {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("OK again") << QList<int>{0} << false;
        QTest::newRow("OK twice again") << QList<int>{0, 0} << false;
        QTest::newRow("CANCEL") << QList<int>{4} << false;
        QTest::newRow("a blank, then OK") << QList<int>{2, 0} << false;
        QTest::newRow("F1 twice again") << QList<int>{0, 0} << true;
        QTest::newRow("F5") << QList<int>{4} << true;
    }
    void pressesDuringTheEraseDoNothing()
    {
        QFETCH(QList<int>, presses);
        QFETCH(bool, byKey);
        HeldErase erase(store());
        QVERIFY(erase.laid);
        run<DialogFactoryReset>(erase.panel(), [&](DialogFactoryReset* d) {
            press(d, 0, byKey);
            press(d, 0, byKey);
            QVERIFY2(erase.started(), "the erase's rm to start");
            for (int p : presses)
                press(d, p, byKey);
            QVERIFY(d->isVisible());
            QVERIFY(d->erasing());
            QCOMPARE(d->warning(), QString(kRunning));
            QVERIFY2(erase.letGoToTheReboot(), qPrintable(erase.commandsSince()));
            QVERIFY(waitIdle());
            QVERIFY(d->isVisible());
        });
        QCOMPARE(erase.made, 1);
        QCOMPARE(ranSince(erase.from, marker()), 1);
        QCOMPARE(ranSince(erase.from, "reboot"), 1);
        QVERIFY(!QFile::exists(marker()));
    }

    // From the second OK to the erase's end the erase holds the air: a PTT
    // asked meanwhile is refused, and is granted once it has ended. The
    // board counted out neither refuses the erase (it keys nothing) nor
    // ends its hold: back, a PTT is still refused.
    void theEraseHoldsTheAir_data()
    {
        QTest::addColumn<bool>("lostAtOk");
        QTest::addColumn<bool>("lostDuring");
        QTest::newRow("board present") << false << false;
        QTest::newRow("board counted out at OK, back during") << true << false;
        QTest::newRow("board lost during the erase, back") << false << true;
    }
    void theEraseHoldsTheAir()
    {
        QFETCH(bool, lostAtOk);
        QFETCH(bool, lostDuring);
        HeldErase erase(store());
        QVERIFY(erase.laid);
        VAirGuard& air = erase.store.airGuard;
        air.setBoardLost(lostAtOk);
        run<DialogFactoryReset>(erase.panel(), [&](DialogFactoryReset* d) {
            d->functionButton(0)->click();
            d->functionButton(0)->click();
            QVERIFY2(d->erasing(), qPrintable(d->warning()));
            QVERIFY2(erase.started(), "the erase's rm to start");
            if (lostDuring)
                air.setBoardLost(true);
            air.setBoardLost(false);
            {
                const VAirGuard::Grant ptt = air.acquire(VAirGuard::Ptt, "PTT during the erase");
                QVERIFY(!ptt);
                QCOMPARE(int(ptt.refusal()), int(VAirGuard::Refusal::Kept));
            }
            QVERIFY2(erase.letGoToTheReboot(), qPrintable(erase.commandsSince()));
            QVERIFY2(krtest::waitFor([&] { return air.granted() == 0; }, 60000), "the hold to end");
            QVERIFY(air.acquire(VAirGuard::Ptt, "PTT after the erase"));
        });
        QCOMPARE(erase.made, 1);
    }

    // SIGTERM while the erase's "rm" is held: the program's quit waits for
    // the erase within its bound and says so. Let go once the quit waits, it
    // finishes to its reboot; held past the bound, the log names the steps
    // not done and the reboot never runs.
    void aQuitLetsTheEraseFinish_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("let go while the quit waits") << true;
        QTest::newRow("held past the bound") << false;
    }
    void aQuitLetsTheEraseFinish()
    {
        QFETCH(bool, letGo);
        HeldErase erase(store());
        QVERIFY(erase.laid);
        const auto logged = [](const QString& text) {
            return !krtest::MessageCapture::messages().filter(text).isEmpty();
        };
        krtest::MessageCapture::install();
        krtest::MessageCapture::clear();
        // Let go from the quit's own wait, as soon as it says it waits.
        QObject pace;
        QTimer letGoTimer(&pace);
        QObject::connect(&letGoTimer, &QTimer::timeout, &pace, [&] {
            if (letGo && logged("quit: letting the factory erase finish"))
                erase.rm.open();
        });
        letGoTimer.start(10);
        bool quitSent = false;
        const int rc = vprogram::runWindow([&] {
            auto window = std::make_unique<QWidget>();
            QWidget* parent = window.get();
            QTimer::singleShot(0, parent, [&, parent] {
                DialogFactoryReset* d = erase.panel(parent);
                QTimer::singleShot(0, d, [&, d] {
                    d->functionButton(0)->click();
                    d->functionButton(0)->click();
                    if (erase.started())
                        quitSent = ::kill(::getpid(), SIGTERM) == 0;
                    else
                        QCoreApplication::quit();
                });
                d->exec();
            });
            return window;
        });
        krtest::MessageCapture::uninstall();
        const QByteArray lines = krtest::MessageCapture::messages().join('\n').toUtf8();
        QCOMPARE(rc, 0);
        QVERIFY2(quitSent, "the erase's rm never started");
        QCOMPARE(erase.made, 1);
        QVERIFY2(logged("quit: letting the factory erase finish"), lines.constData());
        if (letGo) {
            QVERIFY2(logged("[INFO] quit: the factory erase has finished"), lines.constData());
            QCOMPARE(ranSince(erase.from, "reboot"), 1);
            QVERIFY(!QFile::exists(marker()));
        } else {
            QVERIFY2(logged("[WARN] quit: the factory erase is cut short"), lines.constData());
            QVERIFY2(logged("[factory erase queue] ended at quit: rm " + marker()), lines.constData());
            QVERIFY2(logged("[factory erase queue] dropped at quit: reboot"), lines.constData());
            QCOMPARE(ranSince(erase.from, "reboot"), 0);
            QVERIFY(QFile::exists(marker()));
        }
    }

    // The erase under a sysroot whose path holds a blank and a ";": its own
    // files go, CON1 stays, nothing outside is touched, and the store is
    // not written back afterwards.
    void eraseRemovesTheStoredData()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = base.path() + "/odd root;x";
        QVERIFY(krtest::laySysroot(root));
        QVERIFY(touch(base.path() + "/outside/vparam.db"));
        VPaths::setSysrootOverride(root);
        const QStringList files = {"/app/vparam.db", "/app/vparam.db-wal", "/app/vparam.db-shm",
                                   "/app/voice/voice_msg01", "/app/.config/x.ini", "/etc/vavided/mcontext.conf",
                                   "/etc/NetworkManager/system-connections/CON1.nmconnection",
                                   "/etc/NetworkManager/system-connections/HOME.nmconnection",
                                   "/etc/NetworkManager/system-connections/my net; rm -rf x.nmconnection"};
        for (const QString& f : files)
            QVERIFY2(touch(root + f), qPrintable(f));
        QVERIFY(touch(root + "/app/keep.txt"));
        {
            VParamAdmin store(root + "/app/other.db", QStringLiteral(":/wparam_dbfile.ini"));
            factoryResetRun(factoryResetErase(&store), VAirGuard::Grant());
            QVERIFY(store.writeBackBlocked());
            QVERIFY(!store.syncDatabase());
        }
        // The commands run after the call, off the caller's thread: the
        // reboot is the last of them.
        const auto rebooted = [&root] {
            QFile log(root + "/var/log/commands.log");
            return log.open(QIODevice::ReadOnly) && log.readAll().trimmed().endsWith("reboot");
        };
        QVERIFY(krtest::waitFor(rebooted, 60000));
        for (const QString& f : files) {
            const bool kept = f.contains("CON1");
            QVERIFY2(QFile::exists(root + f) == kept, qPrintable(f));
        }
        QVERIFY(QDir(root + "/app/voice").exists() == false);
        QVERIFY(QFile::exists(root + "/app/keep.txt"));
        QVERIFY(QFile::exists(base.path() + "/outside/vparam.db"));
        QFile log(root + "/var/log/commands.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        VPaths::clearSysrootOverride();
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(lines.size() - 2).endsWith("sync"), qPrintable(lines.join('\n')));
        QVERIFY(lines.last().endsWith("reboot"));
    }
};

KR_TEST_MAIN_GUI(TestDialogFactoryReset)
#include "tst_dialogfactoryreset.moc"
