/*
 * Runs the library's adapter functions against a mocked BlueZ and checks both the adapter's
 * answers and the D-Bus calls that reach the mock. A typical test puts controllers and devices on
 * the mock, creates an adapter, and compares what its callbacks wrote to one global log. Library
 * and test share a thread, so replies and signals are handled only while a wait runs the event
 * loop; that is why a state can be checked between a request and its answer. The connection lasts
 * for the whole run, while mock and log are reset before each test. Where nothing is expected to
 * happen, a round trip to the mock comes first, so that a late message cannot be mistaken for
 * silence.
 */
#include "adapter.h"
#include "blebus.h"
#include "device.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>

// The adapter record on the mocked BlueZ: finding controllers and their
// devices, the discovery state machine, the filter, the reporting rules,
// power and removal.
namespace {

const char kBluez[] = "org.bluez";
const char kAdapter1[] = "org.bluez.Adapter1";
const char kDevice1[] = "org.bluez.Device1";

// The lists keep the order of arrival. states and stateErrors grow together, so one index
// describes one callback: stateErrors[3] belongs to the fourth state reported.
struct Seen
{
    QList<int> states;
    QStringList stateErrors;
    QStringList reported;
    QList<bool> powered;
    QStringList removed;
    // Holds the outcome of the latest removal only.
    bool removedWhileCached = false;
};
// Global because the adapter's callbacks are passed no pointer of the test's own.
Seen g_seen;

// A null error is logged as an empty string, so that both lists stay the same length. The text is
// copied and the error left to the caller.
void onState(vble_adapter*, DiscoveryState s, const GError* e)
{
    g_seen.states << int(s);
    g_seen.stateErrors << (e ? QString::fromUtf8(e->message) : QString());
}
// Logs addresses with repeats kept, because the tests also count how often one device is reported.
void onResult(vble_adapter*, vble_device* d) { g_seen.reported << QString::fromUtf8(vble_device_get_address(d)); }
void onPowered(vble_adapter*, gboolean on) { g_seen.powered << bool(on); }
// Looks the device up again from inside the callback. Comparing pointers, not paths, shows that
// the cache still holds this very record and not a new one under the same path.
void onRemoved(vble_adapter* a, vble_device* d)
{
    g_seen.removed << QString::fromUtf8(vble_device_get_path(d));
    g_seen.removedWhileCached = vble_adapter_get_device_by_path(a, vble_device_get_path(d)) == d;
}

// What an asynchronous lookup handed back.
struct Found
{
    // Tells "not called yet" (0) from "called with no adapter" (1, with an empty name).
    int calls = 0;
    QByteArray name;   // empty: none
};

// The callback owns the adapter it is handed, so it frees it here, after copying the name into the
// QByteArray.
void onFound(vble_adapter* a, gpointer data)
{
    Found* f = static_cast<Found*>(data);
    ++f->calls;
    if (a) {
        f->name = vble_adapter_get_name(a);
        vble_adapter_free(a);
    }
}

// For "hci1" and "AA:BB:CC:00:00:01" this gives "/org/bluez/hci1/dev_AA_BB_CC_00_00_01". The
// address is copied first since replace() changes the string in place.
QString devPath(const QString& adapter, const QString& address)
{
    return "/org/bluez/" + adapter + "/dev_" + QString(address).replace(':', '_');
}

} // namespace

class TestVbleAdapter : public QObject
{
    Q_OBJECT

    BleBus m_bus;

    // The default controller with all four logging callbacks set, or null if there is none. The
    // caller frees it. The callbacks are set once the adapter exists, so the log covers only what
    // happens from then on.
    vble_adapter* defaultAdapter()
    {
        vble_adapter* a = vble_adapter_get_default(m_bus.conn);
        if (a) {
            vble_adapter_set_discovery_state_cb(a, onState);
            vble_adapter_set_discovery_cb(a, onResult);
            vble_adapter_set_powered_state_cb(a, onPowered);
            vble_adapter_set_device_removed_cb(a, onRemoved);
        }
        return a;
    }

    // Returns once the state is STARTED, or false after 30 s. A successful start leaves STARTING
    // and STARTED in the log, which the tests that count states have to include.
    bool startDiscovery(vble_adapter* a)
    {
        vble_adapter_start_discovery(a);
        return krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STARTED; }, 30000);
    }

private slots:
    void initTestCase()
    {
        // The nested map (a{sa{sv}}) has to be known to QtDBus before it can be sent as an
        // argument; removal() puts one into an InterfacesAdded signal.
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
    }

    void init()
    {
        // The tests add the same "hci0" again and again, and noController() needs a bus without
        // any.
        QVERIFY(m_bus.mock.reset(kBluez));
        // Freeing an adapter may log removed devices as well, and those entries must not count in
        // the next test.
        g_seen = Seen();
    }

    void cleanupTestCase() { m_bus.stop(); }

    // A search for all gives an empty array that still has to be freed, while the two lookups of a
    // single adapter give null.
    void noController()
    {
        GPtrArray* all = vble_adapter_find_all(m_bus.conn);
        QVERIFY(all);
        QCOMPARE(all->len, 0u);
        g_ptr_array_free(all, TRUE);
        QVERIFY(vble_adapter_get_default(m_bus.conn) == nullptr);
        QVERIFY(vble_adapter_get(m_bus.conn, "hci0") == nullptr);
    }

    // The default controller looked up without waiting: the answer comes
    // through the event loop, never within the call. A silent BlueZ gives
    // none once the bound has passed; a cancelled lookup hands back nothing.
    void lookupWithoutWaiting()
    {
        QVERIFY(!m_bus.mock.addAdapter("hci0", "first").isEmpty());
        QVERIFY(!m_bus.mock.addAdapter("hci1", "second").isEmpty());
        Found found;
        vble_adapter_get_default_async(m_bus.conn, 2000, nullptr, onFound, &found);
        // Nothing has run the event loop since the call, so a count of 1 here would mean the
        // callback ran inside it.
        QCOMPARE(found.calls, 0);
        QVERIFY(krtest::waitFor([&] { return found.calls == 1; }, 30000));
        QCOMPARE(found.name, QByteArray("hci0"));

        Found silent;
        QVERIFY(m_bus.mock.freeze(krtest::MockBus::BlueZ));
        vble_adapter_get_default_async(m_bus.conn, 500, nullptr, onFound, &silent);
        QCOMPARE(silent.calls, 0);
        // The result is kept instead of checked at once: a failing QVERIFY returns from the test,
        // and the mock would stay frozen for the tests after it.
        const bool answered = krtest::waitFor([&] { return silent.calls == 1; }, 30000);
        QVERIFY(m_bus.mock.thaw(krtest::MockBus::BlueZ));
        QVERIFY(answered);
        // Called once with an empty name: the time-out is reported as "no adapter".
        QVERIFY(silent.name.isEmpty());

        Found cancelled;
        GCancellable* cancellable = g_cancellable_new();
        vble_adapter_get_default_async(m_bus.conn, 2000, cancellable, onFound, &cancelled);
        // Cancelled before the event loop runs, so no answer can have been delivered yet.
        g_cancellable_cancel(cancellable);
        // Gives up the test's reference while the lookup may still be under way; the lookup has to
        // hold its own.
        g_object_unref(cancellable);
        // One sent after it is answered after it.
        Found later;
        vble_adapter_get_default_async(m_bus.conn, 2000, nullptr, onFound, &later);
        QVERIFY(krtest::waitFor([&] { return later.calls == 1; }, 30000));
        QCOMPARE(later.name, QByteArray("hci0"));
        // Zero, and not one call with an empty name as after the time-out: a cancelled lookup does
        // not call back, so its data pointer is not touched again.
        QCOMPARE(cancelled.calls, 0);
    }

    // Two controllers, devices known to BlueZ (one listed before its
    // controller), and a device of a controller whose name only starts alike.
    void finding()
    {
        const QString early = devPath("hci1", "AA:BB:CC:00:00:01");
        QVERIFY(m_bus.mock.addObject(kBluez, early, kDevice1,
                                     {{"Address", "AA:BB:CC:00:00:01"}, {"Name", "Early"}, {"RSSI", QVariant::fromValue<qint16>(-40)},
                                      {"Connected", false}, {"Paired", true}}));
        // hci10 is not added as a controller, so this device must turn up under no adapter. It
        // would be counted under hci1 if paths were compared without the slash that ends the
        // controller's name.
        QVERIFY(m_bus.mock.addObject(kBluez, devPath("hci10", "AA:BB:CC:00:00:02"), kDevice1,
                                     {{"Address", "AA:BB:CC:00:00:02"}, {"Name", "Stray"}}));
        QCOMPARE(m_bus.mock.addAdapter("hci0", "first"), QStringLiteral("/org/bluez/hci0"));
        QCOMPARE(m_bus.mock.addAdapter("hci1", "second"), QStringLiteral("/org/bluez/hci1"));
        const QString keyer = m_bus.mock.addDevice("hci0", "00:11:22:33:44:55", "Keyer");
        // RSSI is a D-Bus int16; a plain int in the map would travel as an int32.
        QVERIFY(m_bus.update(keyer, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(-61)}, {"Trusted", true}}));

        GPtrArray* all = vble_adapter_find_all(m_bus.conn);
        QCOMPARE(all->len, 2u);
        // The checks below rely on hci0 coming first and hci1 second.
        vble_adapter* a0 = static_cast<vble_adapter*>(g_ptr_array_index(all, 0));
        vble_adapter* a1 = static_cast<vble_adapter*>(g_ptr_array_index(all, 1));
        QCOMPARE(QByteArray(vble_adapter_get_name(a0)), QByteArray("hci0"));
        QCOMPARE(QByteArray(vble_adapter_get_path(a1)), QByteArray("/org/bluez/hci1"));
        QCOMPARE(QByteArray(vble_adapter_get_address(a0)), QByteArray("00:01:02:03:04:05"));
        QVERIFY(vble_adapter_get_powered_state(a0));
        QCOMPARE(QByteArray(vble_adapter_get_discovery_state_name(a0)), QByteArray("stopped"));

        // Devices are borrowed from the adapter: the test does not free them, and they must not be
        // used once the adapter is freed.
        vble_device* d = vble_adapter_get_device_by_address(a0, "00:11:22:33:44:55");
        QVERIFY(d);
        QCOMPARE(QByteArray(vble_device_get_path(d)), keyer.toUtf8());
        QCOMPARE(QByteArray(vble_device_get_name(d)), QByteArray("Keyer"));
        QCOMPARE(int(vble_device_get_rssi(d)), -61);
        QVERIFY(vble_device_get_trusted(d));
        QVERIFY(vble_device_get_adapter(d) == a0);

        // Listed before its controller, still cached under it.
        vble_device* e = vble_adapter_get_device_by_path(a1, early.toUtf8().constData());
        QVERIFY(e);
        QVERIFY(vble_device_get_paired(e));
        // The test sets no bonding state; it follows from "Paired" being true.
        QCOMPARE(vble_device_get_bonding_state(e), BONDED);
        // "/org/bluez/hci1" is no prefix of "/org/bluez/hci10/...".
        GList* list = vble_adapter_get_devices(a1);
        QCOMPARE(g_list_length(list), 1u);
        // Frees only the list cells; the devices in them still belong to the adapter.
        g_list_free(list);
        // An empty GList is a null pointer, so there is nothing to free here.
        QVERIFY(vble_adapter_get_connected_devices(a0) == nullptr);
        // The array does not free its adapters, so they are freed one by one before the array's
        // own storage goes.
        for (guint i = 0; i < all->len; ++i)
            vble_adapter_free(static_cast<vble_adapter*>(g_ptr_array_index(all, i)));
        g_ptr_array_free(all, TRUE);

        vble_adapter* def = vble_adapter_get_default(m_bus.conn); // the other one is freed (LSan)
        QCOMPARE(QByteArray(vble_adapter_get_name(def)), QByteArray("hci0"));
        vble_adapter_free(def);
        vble_adapter* byName = vble_adapter_get(m_bus.conn, "hci1");
        QVERIFY(byName);
        QCOMPARE(QByteArray(vble_adapter_get_name(byName)), QByteArray("hci1"));
        vble_adapter_free(byName);
        QVERIFY(vble_adapter_get(m_bus.conn, "hci7") == nullptr);
    }

    // Every state against start and stop requests.
    void discoveryStates()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        QVERIFY(a);
        vble_adapter_stop_discovery(a); // stopped: nothing
        QVERIFY(g_seen.states.isEmpty());

        vble_adapter_start_discovery(a);
        // The state changes within the call itself, before BlueZ has answered, which is what lets
        // the next request be ignored.
        QCOMPARE(vble_adapter_get_discovery_state(a), STARTING);
        vble_adapter_start_discovery(a); // starting: ignored
        QVERIFY(krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STARTED; }, 30000));
        vble_adapter_start_discovery(a); // started: ignored
        // The round trip uses the same connection, so a surplus StartDiscovery sent by the ignored
        // requests would have reached the mock before the calls are counted.
        QVERIFY(m_bus.settle());
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "StartDiscovery").size(), 1);

        vble_adapter_stop_discovery(a);
        QCOMPARE(vble_adapter_get_discovery_state(a), STOPPING);
        vble_adapter_start_discovery(a); // stopping: ignored
        vble_adapter_stop_discovery(a);
        QVERIFY(krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STOPPED; }, 30000));
        QVERIFY(m_bus.settle());
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "StopDiscovery").size(), 1);
        // Six requests were made after the first stop, but only the accepted start and stop leave
        // entries, two each.
        QCOMPARE(g_seen.states, (QList<int>{STARTING, STARTED, STOPPING, STOPPED}));
        QVERIFY(g_seen.stateErrors.join("").isEmpty());
        vble_adapter_free(a);
    }

    // A stop asked for while the start's reply has not come is kept and
    // done once discovery runs; a start asked for after it calls it off; a
    // start that fails leaves nothing to stop.
    void stopWhileStarting_data()
    {
        QTest::addColumn<bool>("startAgain");
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<QList<int>>("states");
        // The number of StopDiscovery calls that must reach BlueZ.
        QTest::addColumn<int>("stops");
        // In the first row the kept stop runs after STARTED and sends one StopDiscovery. In the
        // second the later start cancels it, so the states end at STARTED. In the third discovery
        // did not begin, and STARTING goes straight to STOPPED with no stop sent.
        QTest::newRow("stop") << false << false << QList<int>{STARTING, STARTED, STOPPING, STOPPED} << 1;
        QTest::newRow("stop, then start") << true << false << QList<int>{STARTING, STARTED} << 0;
        QTest::newRow("stop, the start fails") << false << true << QList<int>{STARTING, STOPPED} << 0;
    }
    void stopWhileStarting()
    {
        QFETCH(bool, startAgain);
        QFETCH(bool, startFails);
        QFETCH(QList<int>, states);
        QFETCH(int, stops);
        m_bus.mock.addAdapter("hci0", "radio");
        if (startFails)
            QVERIFY(m_bus.fail("/org/bluez/hci0", kAdapter1, "StartDiscovery"));
        vble_adapter* a = defaultAdapter();
        QVERIFY(a);
        // No reply is dispatched between these calls.
        vble_adapter_start_discovery(a);
        vble_adapter_stop_discovery(a);
        // The stop is only remembered; it does not show in the state.
        QCOMPARE(vble_adapter_get_discovery_state(a), STARTING);
        if (startAgain)
            vble_adapter_start_discovery(a);
        // Waits for at least the expected number of states; whether there are too many is decided
        // by the exact comparison after the round trips.
        QVERIFY(krtest::waitFor([&] { return g_seen.states.size() >= states.size(); }, 30000));
        // Two round trips, because a stop may be sent only while the first one is handled; its
        // reply is then in by the end of the second.
        QVERIFY(m_bus.settle());
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.states, states);
        QCOMPARE(int(vble_adapter_get_discovery_state(a)), states.last());
        // One call in every row: the second start request only drops the kept stop and sends
        // nothing.
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "StartDiscovery").size(), 1);
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "StopDiscovery").size(), stops);
        vble_adapter_free(a);
    }

    void failedStart()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        QVERIFY(m_bus.fail("/org/bluez/hci0", kAdapter1, "StartDiscovery"));
        vble_adapter* a = defaultAdapter();
        vble_adapter_start_discovery(a);
        QVERIFY(krtest::waitFor([] { return g_seen.states.size() == 2; }, 30000));
        QCOMPARE(g_seen.states, (QList<int>{STARTING, STOPPED}));
        // Entry 0 is STARTING, entry 1 the STOPPED that carries BlueZ's refusal, with the message
        // the mock was told to raise.
        QVERIFY(g_seen.stateErrors[1].contains("refused by the test"));
        QCOMPARE(vble_adapter_get_discovery_state(a), STOPPED);
        vble_adapter_free(a);
    }

    // The callback still hears (stopping, error); then the controller's
    // "Discovering" decides, and the radio can scan again.
    void failedStopRecovers()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        QVERIFY(startDiscovery(a));
        QVERIFY(m_bus.fail("/org/bluez/hci0", kAdapter1, "StopDiscovery"));
        vble_adapter_stop_discovery(a);
        // Two entries from the start, one for the stop request, and one more STOPPING that brings
        // the error.
        QVERIFY(krtest::waitFor([] { return g_seen.states.size() == 4; }, 30000));
        QCOMPARE(g_seen.states, (QList<int>{STARTING, STARTED, STOPPING, STOPPING}));
        QVERIFY(g_seen.stateErrors[3].contains("refused by the test"));
        QCOMPARE(vble_adapter_get_discovery_state(a), STOPPING);
        vble_adapter_start_discovery(a); // still stopping: ignored
        QCOMPARE(vble_adapter_get_discovery_state(a), STOPPING);

        // Stands for BlueZ reporting the controller's real state; without it the adapter would
        // stay in STOPPING and go on ignoring starts.
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Discovering", false}}));
        QVERIFY(krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STOPPED; }, 30000));
        QVERIFY(startDiscovery(a));

        // A second failure while BlueZ keeps discovering: "true" gives the
        // started state back, and a stop may simply be asked again.
        vble_adapter_stop_discovery(a);
        // Nine entries: four from the first round, one for the STOPPED that "Discovering" brought,
        // two for the new start and two for the second refused stop.
        QVERIFY(krtest::waitFor([] { return g_seen.states.size() == 9; }, 30000));
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Discovering", true}}));
        QVERIFY(krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STARTED; }, 30000));
        vble_adapter_free(a);
    }

    // Discovery ended on its own (BlueZ said "Discovering" false, which
    // leaves the started state alone); the stop that follows fails because
    // nothing is discovering. That failure ends "stopping" at once, and a
    // new scan starts a new discovery.
    void failedStopAfterDiscoveryEnded()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        QVERIFY(startDiscovery(a));
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Discovering", false}}));
        // Makes sure the signal has been handled, so that STARTED below means it left the state
        // alone and not that it was still on its way.
        QVERIFY(m_bus.settle());
        QCOMPARE(vble_adapter_get_discovery_state(a), STARTED);
        QVERIFY(m_bus.fail("/org/bluez/hci0", kAdapter1, "StopDiscovery"));
        vble_adapter_stop_discovery(a);
        // No further "Discovering" signal is sent here, unlike in failedStopRecovers(): the
        // adapter has already been told false, so the failed stop alone must lead to STOPPED.
        QVERIFY(krtest::waitFor([&] { return vble_adapter_get_discovery_state(a) == STOPPED; }, 30000));
        QVERIFY(g_seen.stateErrors.last().contains("refused by the test"));
        QVERIFY(startDiscovery(a));
        // One call for each startDiscovery(): the second start really went to BlueZ and was not
        // ignored as already running.
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "StartDiscovery").size(), 2);
        vble_adapter_free(a);
    }

    // An empty column means that the filter part is not given; it is passed as null.
    void filterDictionary_data()
    {
        QTest::addColumn<QStringList>("uuids");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("threshold only") << QStringList() << QString();
        QTest::newRow("pattern and uuids") << QStringList{"0000180d-0000-1000-8000-00805f9b34fb"} << "KR";
    }

    void filterDictionary()
    {
        QFETCH(QStringList, uuids);
        QFETCH(QString, pattern);
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        // The array owns its strings through g_free, hence the g_strdup of each one.
        GPtrArray* list = g_ptr_array_new_with_free_func(g_free);
        for (const QString& u : uuids)
            g_ptr_array_add(list, g_strdup(u.toUtf8().constData()));
        // A named copy, so that the pointer taken from it stays valid during the call.
        const QByteArray pat = pattern.toUtf8();
        vble_adapter_set_discovery_filter(a, -70, uuids.isEmpty() ? nullptr : list, pattern.isEmpty() ? nullptr : pat.constData());
        g_ptr_array_free(list, TRUE); // the adapter keeps copies
        QList<krtest::MockCall> calls;
        // The filter is sent without waiting for BlueZ, so the mock is asked again until the call
        // shows up.
        QVERIFY(krtest::waitFor([&] {
            calls = m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "SetDiscoveryFilter");
            return !calls.isEmpty();
        }, 30000));
        const QVariantMap f = krtest::MockBus::toMap(calls[0].args.value(0));
        QCOMPARE(f.value("Transport").toString(), QStringLiteral("auto"));
        // The type matters as well as the value: BlueZ takes the threshold as an int16.
        QCOMPARE(f.value("RSSI").userType(), int(QMetaType::Short));
        QCOMPARE(f.value("RSSI").toInt(), -70);
        QCOMPARE(f.value("DuplicateData").toBool(), true);
        // Parts that were not given must be missing from the dictionary, not present with an empty
        // value.
        QCOMPARE(f.contains("Pattern"), !pattern.isEmpty());
        QCOMPARE(f.contains("UUIDs"), !uuids.isEmpty());
        if (!pattern.isEmpty())
            QCOMPARE(f.value("Pattern").toString(), pattern);
        if (!uuids.isEmpty())
            QCOMPARE(f.value("UUIDs").toStringList(), uuids);
        vble_adapter_free(a);
    }

    // The rows are judged against the threshold of -70 that reporting() sets: -70 still counts,
    // -71 does not. A connected device is left out even at -30. A pattern may match name or
    // address, so "00:11" finds "Paddle" by its address, and one matching UUID among several is
    // enough.
    void reporting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("filterUuid");
        QTest::addColumn<QStringList>("deviceUuids");
        QTest::addColumn<bool>("reported");
        const QString hr = "0000180d-0000-1000-8000-00805f9b34fb";
        const QString bat = "0000180f-0000-1000-8000-00805f9b34fb";
        QTest::newRow("-70 at threshold") << "Keyer" << "00:11:22:33:44:55" << -70 << false << "" << "" << QStringList() << true;
        QTest::newRow("-71 below") << "Keyer" << "00:11:22:33:44:55" << -71 << false << "" << "" << QStringList() << false;
        QTest::newRow("connected never") << "Keyer" << "00:11:22:33:44:55" << -30 << true << "" << "" << QStringList() << false;
        QTest::newRow("pattern on name") << "KR-Paddle" << "00:11:22:33:44:55" << -50 << false << "KR" << "" << QStringList() << true;
        QTest::newRow("pattern on address") << "Paddle" << "00:11:22:33:44:55" << -50 << false << "00:11" << "" << QStringList() << true;
        QTest::newRow("pattern on neither") << "Paddle" << "00:11:22:33:44:55" << -50 << false << "KR" << "" << QStringList() << false;
        QTest::newRow("uuid listed") << "Strap" << "00:11:22:33:44:55" << -50 << false << "" << hr << QStringList{bat, hr} << true;
        QTest::newRow("uuid missing") << "Strap" << "00:11:22:33:44:55" << -50 << false << "" << hr << QStringList{bat} << false;
    }

    void reporting()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, rssi);
        QFETCH(bool, connected);
        QFETCH(QString, pattern);
        QFETCH(QString, filterUuid);
        QFETCH(QStringList, deviceUuids);
        QFETCH(bool, reported);

        m_bus.mock.addAdapter("hci0", "radio");
        const QString path = m_bus.mock.addDevice("hci0", address, name);
        // Set before the adapter is created, so the device is cached with these values and only
        // the RSSI changes below can cause a report.
        QVERIFY(m_bus.update(path, kDevice1, {{"UUIDs", deviceUuids}, {"Connected", connected}}));
        vble_adapter* a = defaultAdapter();
        // Passed even when it has no entries, unlike in filterDictionary(): an empty list has to
        // act like no UUID filter.
        GPtrArray* uuids = g_ptr_array_new_with_free_func(g_free);
        if (!filterUuid.isEmpty())
            g_ptr_array_add(uuids, g_strdup(filterUuid.toUtf8().constData()));
        const QByteArray pat = pattern.toUtf8();
        vble_adapter_set_discovery_filter(a, -70, uuids, pattern.isEmpty() ? nullptr : pat.constData());
        g_ptr_array_free(uuids, TRUE);
        QVERIFY(startDiscovery(a));
        QVERIFY(m_bus.update(path, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(qint16(rssi))}}));
        QVERIFY(m_bus.update(path, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(qint16(rssi))}}));
        // For the rows that expect no report there is nothing to wait for; after the round trip
        // both changes have been handled.
        QVERIFY(m_bus.settle());
        // Repeats are not suppressed: each qualifying change reports again.
        const QStringList expected = reported ? QStringList{address, address} : QStringList();
        QCOMPARE(g_seen.reported, expected);
        vble_adapter_free(a);
    }

    // A device first seen in a change signal is cached at once and reported
    // only after a later RSSI change; one added later is reported at once.
    void firstSeenInChangeSignal()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        QVERIFY(startDiscovery(a));
        const QString quiet = devPath("hci0", "00:AA:00:00:00:01");
        QVERIFY(m_bus.mock.addObject(kBluez, quiet, kDevice1,
                                     {{"Address", "00:AA:00:00:00:01"}, {"Name", "Quiet"}, {"RSSI", QVariant::fromValue<qint16>(-50)},
                                      {"Connected", false}})); // no InterfacesAdded
        // The first the adapter hears of this device. The signal carries only the RSSI, so the
        // name has to be fetched from BlueZ separately.
        QVERIFY(m_bus.update(quiet, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(-49)}}));
        QVERIFY(m_bus.settle());
        QVERIFY(vble_adapter_get_device_by_path(a, quiet.toUtf8().constData()));
        // The name may be null until that reply arrives, hence the check of n before it is
        // compared.
        QVERIFY(krtest::waitFor([&] {
            const char* n = vble_device_get_name(vble_adapter_get_device_by_path(a, quiet.toUtf8().constData()));
            return n && QByteArray(n) == "Quiet"; // GetAll filled it in
        }, 30000));
        // The -49 that made the device known is not reported, not even once its properties are
        // complete; the -48 below is.
        QVERIFY(g_seen.reported.isEmpty());
        QVERIFY(m_bus.update(quiet, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(-48)}}));
        QVERIFY(krtest::waitFor([] { return g_seen.reported.size() == 1; }, 30000));

        m_bus.mock.addDevice("hci0", "00:AA:00:00:00:02", "Loud"); // InterfacesAdded
        // Two in all: "Quiet" from its second RSSI change, "Loud" without any change after it was
        // added.
        QVERIFY(krtest::waitFor([] { return g_seen.reported.size() == 2; }, 30000));
        QCOMPARE(g_seen.reported.last(), QStringLiteral("00:AA:00:00:00:02"));
        vble_adapter_free(a);
    }

    void poweredEveryChange()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        vble_adapter* a = defaultAdapter();
        vble_adapter_power_off(a);
        QVERIFY(krtest::waitFor([] { return g_seen.powered.size() == 1; }, 30000));
        QVERIFY(!vble_adapter_get_powered_state(a));
        // The value is already false, yet each signal calls back again: one from the power-off and
        // two from here make the three awaited below.
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Powered", false}}));
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Powered", false}}));
        QVERIFY(krtest::waitFor([] { return g_seen.powered.size() == 3; }, 30000));
        vble_adapter_power_on(a);
        QVERIFY(krtest::waitFor([] { return g_seen.powered.size() == 4; }, 30000));
        QCOMPARE(g_seen.powered, (QList<bool>{false, false, false, true}));
        QVERIFY(vble_adapter_get_powered_state(a));
        vble_adapter_free(a);
    }

    // The removed callback comes first, with the record still in the cache;
    // afterwards the path gives NULL. Freeing the adapter tells of the rest.
    void removal()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        const QString gone = m_bus.mock.addDevice("hci0", "00:11:22:33:44:55", "Gone");
        const QString stays = m_bus.mock.addDevice("hci0", "00:11:22:33:44:66", "Stays");
        vble_adapter* a = defaultAdapter();
        vble_device* d = vble_adapter_get_device_by_address(a, "00:11:22:33:44:55");
        QVERIFY(d);
        // The record goes away with the removal, so from here on only the path strings taken from
        // the mock are used, not d.
        vble_adapter_remove_device(a, d);
        QVERIFY(krtest::waitFor([] { return g_seen.removed.size() == 1; }, 30000));
        QCOMPARE(g_seen.removed, QStringList{gone});
        QVERIFY(g_seen.removedWhileCached);
        QVERIFY(vble_adapter_get_device_by_path(a, gone.toUtf8().constData()) == nullptr);
        QCOMPARE(m_bus.mock.getCalls(kBluez, "/org/bluez/hci0", "RemoveDevice").size(), 1);

        // A path added again replaces the record, and says so first.
        QVERIFY(m_bus.mock.emitSignal(kBluez, "/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "oa{sa{sv}}",
                                      {QVariant::fromValue(QDBusObjectPath(stays)),
                                       QVariant::fromValue(QMap<QString, QVariantMap>{{kDevice1, {{"Name", "Again"}}}})}));
        // "Stays" is still cached, so its old record is announced as removed before the new one,
        // which carries only the name "Again", takes its place.
        QVERIFY(krtest::waitFor([] { return g_seen.removed.size() == 2; }, 30000));
        QCOMPARE(QByteArray(vble_device_get_name(vble_adapter_get_device_by_path(a, stays.toUtf8().constData()))), QByteArray("Again"));
        vble_adapter_free(a);
        // Three in all: the device removed, the record replaced, and the new record that was still
        // cached when the adapter was freed.
        QCOMPARE(g_seen.removed.size(), 3);
    }

    // Bodies of unexpected types come from outside: dropped, nothing aborts.
    void unexpectedTypes()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        const QString path = m_bus.mock.addDevice("hci0", "00:11:22:33:44:55", "Odd");
        vble_adapter* a = defaultAdapter();
        // The three signals from here on have the right names but bodies of other types: a lone
        // string for PropertiesChanged, a path without the interface list for InterfacesRemoved, a
        // string for InterfacesAdded.
        QVERIFY(m_bus.mock.emitSignal(kBluez, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", "s", {QString(kDevice1)}));
        QVERIFY(m_bus.mock.emitSignal(kBluez, "/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", "o",
                                      {QVariant::fromValue(QDBusObjectPath(path))}));
        QVERIFY(m_bus.mock.emitSignal(kBluez, "/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "s", {path}));
        // Here the signal itself is well formed and only the values are of the wrong type, so each
        // value has to be checked on its own.
        QVERIFY(m_bus.update(path, kDevice1, {{"RSSI", "loud"}, {"Name", ""}, {"Connected", 3}}));
        QVERIFY(m_bus.update("/org/bluez/hci0", kAdapter1, {{"Powered", "yes"}}));
        QVERIFY(m_bus.settle());
        vble_device* d = vble_adapter_get_device_by_path(a, path.toUtf8().constData());
        // The malformed InterfacesRemoved named this path, but must not have removed the device.
        QVERIFY(d);
        QCOMPARE(QByteArray(vble_device_get_name(d)), QByteArray("Odd")); // an empty name keeps the old one
        // The value the device came with, as the string "loud" is not taken over.
        QCOMPARE(int(vble_device_get_rssi(d)), -79);
        QVERIFY(g_seen.powered.isEmpty());
        vble_adapter_free(a);
    }

    void freedWithConnectPending()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        const QString path = m_bus.mock.addDevice("hci0", "00:11:22:33:44:55", "Slow");
        // Holds the reply back for 0.3 s, so that it arrives after the adapter has been freed.
        QVERIFY(m_bus.mock.addMethod(kBluez, path, kDevice1, "Connect", "", "", "import time\ntime.sleep(0.3)"));
        vble_adapter* a = defaultAdapter();
        vble_device* d = vble_adapter_get_device_by_path(a, path.toUtf8().constData());
        // Static, so that the lambda can use it without a capture; with one it would not convert
        // to the plain function pointer the library takes.
        static int connections = 0;
        vble_device_set_connection_state_change_cb(d, [](vble_device*, ConnectionState, const GError*) { ++connections; });
        vble_device_connect(d);
        // The change to connecting is reported within the call, before any reply.
        QCOMPARE(connections, 1); // connecting
        vble_adapter_free(a);
        // Twice the mock's delay, so the late reply arrives while the event loop runs. It must
        // neither touch the freed device nor call back, and the count stays at 1.
        QTest::qWait(600);
        QVERIFY(m_bus.settle());
        QCOMPARE(connections, 1);
    }

    void manyRoundsLeakNothing()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        for (int i = 0; i < 5; ++i)
            m_bus.mock.addDevice("hci0", QStringLiteral("00:11:22:33:44:%1").arg(i, 2, 10, QLatin1Char('0')), "D");
        // Each round builds and frees one adapter with five devices, 500 device records in all, so
        // that anything left behind adds up for the leak checker.
        for (int round = 0; round < 100; ++round) {
            GPtrArray* all = vble_adapter_find_all(m_bus.conn);
            QCOMPARE(all->len, 1u);
            for (guint i = 0; i < all->len; ++i)
                vble_adapter_free(static_cast<vble_adapter*>(g_ptr_array_index(all, i)));
            g_ptr_array_free(all, TRUE);
        }
        QVERIFY(m_bus.settle()); // signals queued for the freed records are dropped
    }
};

// The class uses Q_OBJECT inside a source file, so the output of moc has to be included at the
// end, after its definition.
KR_TEST_MAIN_CORE(TestVbleAdapter)
#include "tst_vbleadapter.moc"
