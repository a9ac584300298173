/*
 * Stress test that drives one parameter store from four threads at once and then checks that
 * nothing was lost. Three std::thread loops and the test's own thread step, set, read and write
 * back the same VParamAdmin, while atomics count the write-backs and their failures and a message
 * handler gathers warnings under a mutex. After the joins come checks of the counters, the item
 * count, the database connections and the warnings. A last write-back is then compared with what a
 * second store loads, and the first store is destroyed before that, so the comparison rests on the
 * database file.
 */
#include "krtest.h"
#include "vparamadmin.h"
#include "vtranslator.h"

#include <QLoggingCategory>
#include <QSqlDatabase>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Warnings from any thread, kept for the test to inspect.
std::mutex g_logLock;
// Filled by collect() on whichever thread logs, so reads and writes both hold g_logLock.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Debug and info messages are passed on but not kept; whatever is kept here fails the test at
    // its end.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        // Held for the append alone and released before the previous handler runs, so a slow
        // handler does not block other threads here.
        std::lock_guard<std::mutex> lock(g_logLock);
        g_warnings << msg;
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}

// Taken before and after the run; a difference means that looking up an unknown name such as
// nosuch_gui added an entry.
int itemCount(const VParamAdmin& store)
{
    return store.items("vfoa").size() + store.items("vfob").size() + store.items("wparam").size();
}

} // namespace

// The store used at once by the GUI thread, the input-device thread and the
// CAT thread, each reading, stepping, setting and writing back.
class TestParamStoreThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false"));
        VTranslator::init();
        QCoreApplication::instance()->setProperty("language", QStringLiteral("zh_CN"));
        g_previous = qInstallMessageHandler(collect);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
    }

    void threadsReadWriteAndWriteBack()
    {
        const QString path = krtest::sysroot() + QStringLiteral("/tmp/threads.db");
        // Held by pointer so that the store can be destroyed in the middle of the test with
        // reset().
        auto store = std::make_unique<VParamAdmin>(path, VParamAdmin::defaultTablePath());
        VParamAdmin& s = *store;
        const int items = itemCount(s);
        std::atomic<int> syncFailures{0};
        std::atomic<int> syncs{0};
        // Failures are counted, not asserted: QVERIFY inside a worker would only return from the
        // lambda, and the test would go on.
        auto sync = [&] {
            ++syncs;
            if (!s.syncDatabase())
                ++syncFailures;
        };
        const int n = 1500;

        // Input-device thread: knob steps, mode keys, tuning, power key.
        std::thread input([&] {
            for (int i = 0; i < n; ++i) {
                // Even rounds step down and odd rounds step up, so values swing around their start
                // and do not come to rest at a limit.
                const int dir = (i % 2) ? 1 : -1;
                s.modifyParamItem("wparam", "rxvol", dir, -1, -1);
                s.modifyParamItem("wparam", "txpwr", dir, -1, -1);
                s.modifyVfoFront("mode", 1);
                s.setMode(i % 10);
                (void)s.mode();
                s.modifyFrequncy(dir, -1);
                (void)s.vfoFront("freq");
                (void)s.paramItem("wparam", "nosuch_input");
                if (i % 300 == 0)
                    sync();
            }
        });
        // CAT thread: reads, sets (outside text among them), live status.
        std::thread cat([&] {
            for (int i = 0; i < n; ++i) {
                (void)s.paramItem("wparam", "vfo:freq");
                s.setVfoFront("freq", 7000000 + i);
                s.setVfoBack("mode", i % 10);
                // Holds both kinds of quote and an SQL statement; it has to come back as plain
                // text, which the last check of the test confirms.
                s.setParamItem("wparam", "msg01", QStringLiteral("cat \"%1\" '); DROP TABLE wparam; --").arg(i));
                s.setParamItem("wparam", "text_wifiap", QStringLiteral("net \"%1\"").arg(i));
                (void)s.vfoFront("mode").valueForDisp();
                (void)s.paramItem("vfob", "nosuch_cat");
                (void)float(s.supplyVoltage);
                (void)float(s.smeterDbm);
                (void)int(s.externalPower);
                s.paramChanged = true;
                (void)s.mfkKey.load();
                if (i % 150 == 0)
                    sync();
            }
        });
        // A second write-back source (the power key's) running flat out.
        std::thread power([&] {
            for (int i = 0; i < 40; ++i)
                sync();
        });
        // GUI thread: VFO swap, display reads, report and clock tick writes.
        for (int i = 0; i < n; ++i) {
            s.setParamItem("wparam", "vi", i % 2);
            (void)s.items("vfo");
            (void)s.paramItem("wparam", "txpwr").valueForDisp();
            (void)s.paramItem("wparam", "nosuch_gui");
            (void)s.paramStringColor();
            (void)s.tuneStep();
            s.supplyVoltage = float(i) * 0.1f;
            s.smeterDbm = -float(i % 120);
            s.externalPower = qint8(i % 2);
            // The upper limit of the transmit power moves between 5 and 8 while the input thread
            // is stepping txpwr.
            s.setTxPowerMax((i % 2) ? 5.0f : 8.0f);
            s.mfkKey = (i % 2) ? QStringLiteral("txpwr") : QStringLiteral("vfo:agc");
            if (s.paramChanged)
                s.paramChanged = false;
            if (i % 250 == 0)
                sync();
        }
        // Join before the first check: a failing QCOMPARE returns from the function, and
        // destroying a std::thread that is still joinable terminates the program.
        input.join();
        cat.join();
        power.join();

        QCOMPARE(int(syncFailures), 0);
        // The power thread alone makes 40 calls, so more than 40 needs the others as well; with 5,
        // 10 and 6 calls from the input, CAT and GUI loops the total is 61.
        QVERIFY(syncs > 40);
        QCOMPARE(itemCount(s), items);   // no read inserted anything
        // Each thread wrote through a connection of its own.
        QStringList connections = QSqlDatabase::connectionNames();
        // Without this name at least three must remain, one for each of the three worker threads
        // that wrote back.
        connections.removeAll(QStringLiteral("conn_kr530"));
        QVERIFY2(connections.size() >= 3, qPrintable(connections.join(' ')));
        {
            std::lock_guard<std::mutex> lock(g_logLock);
            QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
        }

        // What memory holds after the last write-back is what comes back.
        QVERIFY(s.syncDatabase());
        // Keyed as group:name and held as text, so values are compared by what they read as.
        QMap<QString, QString> expected;
        for (const char* g : {"vfoa", "vfob", "wparam"}) {
            const VParamAdmin::ItemMap map = s.items(g);
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                expected.insert(QLatin1String(g) + ':' + it.key(), vnnamespace::vValueText(it->value));
        }
        store.reset();
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("conn_kr530")));
        VParamAdmin again(path, VParamAdmin::defaultTablePath());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const QString group = it.key().section(':', 0, 0);
            // Takes everything after the first colon, so a name that contains a colon would stay
            // whole.
            const QString name = it.key().section(':', 1);
            QCOMPARE(vnnamespace::vValueText(again.paramItem(group, name).value), it.value());
        }
        // The loop above would also pass if the CAT thread's text had never arrived, since both
        // sides would agree; this check rules that out.
        QVERIFY(again.paramItem("wparam", "msg01").value.toString().startsWith(QLatin1String("cat \"")));
    }
};

KR_TEST_MAIN_CORE(TestParamStoreThreads)
#include "tst_paramstore_threads.moc"
