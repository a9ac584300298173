/*
 * Drives the library's pairing agent through a mocked BlueZ and checks what the caller on the bus
 * gets back and what the owner's callbacks are told. A case sets g_owner.behaviour, creates the
 * agent, places a call, and waits for the reply while the main loop runs both sides. The callbacks
 * report into g_owner, which init() resets together with the mock before each case. Requests
 * answered with "later" stay open until the test accepts, rejects or supplies a passkey, or until
 * they are cancelled. The agent borrows the adapter, so it has to be freed first.
 */
#include "adapter.h"
#include "agent.h"
#include "agentcalls.h"
#include "blebus.h"
#include "device.h"
#include "logger.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <memory>

// The pairing agent on the mocked BlueZ. The mock that owns org.bluez places
// BlueZ's calls to the agent's object at the library connection's unique
// name, asynchronously, so a request may wait for its owner; a second
// connection of the test plays another local program.
namespace {

const char kBluez[] = "org.bluez";
const char kAgentPath[] = "/org/bluez/VbleAgent";
const char kAddress[] = "00:11:22:33:44:55";
const char kDevPath[] = "/org/bluez/hci0/dev_00_11_22_33_44_55";
// A well-formed device path that no case adds to the mock, so the adapter has no device for it.
const char kStranger[] = "/org/bluez/hci0/dev_66_77_88_99_AA_BB";
const char kRejected[] = "org.bluez.Error.Rejected";
const char kSerialUuid[] = "00001101-0000-1000-8000-00805f9b34fb";

// NoCallback is acted on by create(), which then installs no callbacks. The two Later values give
// the same answer in the callback and differ in how the test settles the request afterwards.
enum Behaviour { NoCallback, Refuse, Accept, LaterAccept, LaterRefuse };

// What the owner's callbacks do and what they were handed.
struct Owner
{
    Behaviour behaviour = Accept;
    int calls = 0;
    int cancels = 0;
    bool deviceSeen = false;
    VbleDevice* device = nullptr;
    QString code; // passkey to confirm, PIN offered, UUID or displayed code
    // Taken inside the callback, so a test can tell whether the state changed before the owner was
    // asked or only afterwards.
    BondingState bondingAtCall = BOND_NONE;
};
// Global because the agent's callbacks are plain functions. Assigning Owner() in the middle of a
// case clears the counters but also sets the behaviour back to Accept.
Owner g_owner;

// Shared by the callbacks that must return an answer. deviceSeen is set even for a null device,
// which separates "called without a device" from "not called at all"; the bonding state can be
// read only when there is one.
AgentAnswer decide(VbleDevice* device)
{
    ++g_owner.calls;
    g_owner.deviceSeen = true;
    g_owner.device = device;
    if (device)
        g_owner.bondingAtCall = vble_device_get_bonding_state(device);
    switch (g_owner.behaviour) {
    case Accept:
        return AGENT_ANSWER_ACCEPT;
    case LaterAccept:
    case LaterRefuse:
        return AGENT_ANSWER_LATER;
    default:
        return AGENT_ANSWER_REJECT;
    }
}

AgentAnswer onAuthorization(vble_agent*, VbleDevice* d) { return decide(d); }
// The passkey is filled in whatever the answer is. Its value differs from the 654321 supplied
// later by the test, so the reply shows which of the two ways it took.
AgentAnswer onPasskey(vble_agent*, VbleDevice* d, guint32* passkey)
{
    *passkey = 123456;
    return decide(d);
}
// The number is recorded without padding, so 4711 is compared as "4711"; display codes, in
// contrast, arrive as text from the library.
AgentAnswer onConfirmation(vble_agent*, VbleDevice* d, guint32 passkey)
{
    g_owner.code = QString::number(passkey);
    return decide(d);
}
AgentAnswer onPinCode(vble_agent*, VbleDevice* d, const char* pin)
{
    g_owner.code = QString::fromUtf8(pin);
    return decide(d);
}
AgentAnswer onService(vble_agent*, VbleDevice* d, const char* uuid)
{
    g_owner.code = QString::fromUtf8(uuid);
    return decide(d);
}
// Displaying a code needs no answer, so this bypasses decide(): the call is counted, but
// deviceSeen and bondingAtCall stay as they were.
void onDisplay(vble_agent*, VbleDevice* d, const char* code)
{
    ++g_owner.calls;
    g_owner.device = d;
    g_owner.code = QString::fromUtf8(code);
}
void onCancel(vble_agent*) { ++g_owner.cancels; }

void installAll(vble_agent* agent)
{
    vble_agent_set_request_authorization_cb(agent, onAuthorization);
    vble_agent_set_request_passkey_cb(agent, onPasskey);
    vble_agent_set_request_confirmation_cb(agent, onConfirmation);
    vble_agent_set_request_pincode_cb(agent, onPinCode);
    vble_agent_set_authorize_service_cb(agent, onService);
    vble_agent_set_display_cb(agent, onDisplay);
    vble_agent_set_cancel_cb(agent, onCancel);
}

} // namespace

// Lets the enum be stored in a QVariant, which the QTest data columns and QFETCH rely on.
Q_DECLARE_METATYPE(Behaviour)

class TestVbleAgent : public QObject
{
    Q_OBJECT

    BleBus m_bus;
    // Built from m_bus.mock, so it must stay declared after m_bus: members are initialised in
    // order of declaration.
    krtest::AgentCalls m_bluez{m_bus.mock}; // BlueZ's calls, placed by the mock
    GDBusConnection* m_stranger = nullptr;   // another program on the bus
    vble_adapter* m_adapter = nullptr;
    vble_agent* m_agent = nullptr; // freed before the adapter it borrows
    QString m_logFile;

    using Reply = krtest::AgentReply;

    // Returns at once with a reply that is filled in later; pass it to finished() before looking
    // at its fields. The call is addressed to the library connection's unique name, where the
    // agent is exported.
    std::shared_ptr<Reply> call(const char* method, GVariant* params, const char* path = kAgentPath)
    {
        return m_bluez.call(g_dbus_connection_get_unique_name(m_bus.conn), method, params, path);
    }

    // The same call from a connection that does not own org.bluez.
    std::shared_ptr<Reply> strangerCall(const char* method, GVariant* params)
    {
        auto reply = std::make_shared<Reply>();
        // The pending call needs its own share of the reply, since the caller may drop its copy
        // first. A heap-allocated shared_ptr carries that share through the C callback's data
        // pointer.
        auto* holder = new std::shared_ptr<Reply>(reply);
        // Asynchronous on purpose: the agent answers from this same process through the main loop,
        // and a blocking call here would keep it from doing so. A floating params variant is
        // consumed by the call, and null stands for no arguments.
        g_dbus_connection_call(
            m_stranger, g_dbus_connection_get_unique_name(m_bus.conn), kAgentPath, "org.bluez.Agent1", method, params,
            nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer data) {
                // Takes the holder back, so it is deleted on every way out of the callback.
                std::unique_ptr<std::shared_ptr<Reply>> h(static_cast<std::shared_ptr<Reply>*>(data));
                Reply& r = **h;
                GError* err = nullptr;
                GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
                if (v) {
                    r.signature = QString::fromUtf8(g_variant_get_type_string(v));
                    if (g_variant_is_of_type(v, G_VARIANT_TYPE("(s)"))) {
                        const gchar* s = nullptr;
                        // "&s" borrows the string from the variant, so it is copied into the
                        // QString before the variant is released below.
                        g_variant_get(v, "(&s)", &s);
                        r.text = QString::fromUtf8(s);
                    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE("(u)"))) {
                        guint32 u = 0;
                        g_variant_get(v, "(u)", &u);
                        r.number = u;
                    }
                    g_variant_unref(v);
                } else {
                    // Only errors sent by a peer carry a D-Bus name; a local failure such as a
                    // timeout has none and is recorded as "(local)". Stripping then removes the
                    // prefix GDBus puts before the text, so errorMessage can be compared with
                    // exactly what the agent sent.
                    gchar* remote = g_dbus_error_get_remote_error(err);
                    r.errorName = QString::fromUtf8(remote ? remote : "(local)");
                    g_free(remote);
                    g_dbus_error_strip_remote_error(err);
                    r.errorMessage = QString::fromUtf8(err->message);
                    g_error_free(err);
                }
                // Set after success and failure alike, so finished() means "an answer came", not
                // "it succeeded".
                r.done = true;
            },
            holder);
        return reply;
    }

    // Replies come from two places. One with an id was placed through the mock and is tracked by
    // m_bluez; strangerCall() sets no id, and its callback raises done instead.
    bool finished(const std::shared_ptr<Reply>& r)
    {
        if (r->id)
            return m_bluez.finished(r);
        return krtest::waitFor([&] { return r->done; }, 30000);
    }

    // Frees the previous agent first, so there is one at a time on kAgentPath. The returned
    // pointer is still owned by m_agent and goes stale with drop(). Creation only sends the
    // registration; use registered() to wait for its outcome.
    vble_agent* create(bool callbacks = true)
    {
        drop();
        m_agent = vble_agent_create(m_adapter, kAgentPath, KEYBOARD_DISPLAY);
        if (callbacks)
            installAll(m_agent);
        return m_agent;
    }

    // The registration's answers came (both calls, whatever their outcome).
    bool registered()
    {
        return krtest::waitFor([&] { return vble_agent_get_registration(m_agent) != AGENT_REGISTERING; }, 30000);
    }

    QStringList managerCalls()
    {
        QStringList methods;
        for (const auto& c : m_bus.mock.getCalls(kBluez, "/org/bluez"))
            methods << c.method;
        return methods;
    }

    // Clears the pointer after freeing, so cleanup() and create() can call it again without
    // freeing twice.
    void drop()
    {
        if (m_agent)
            vble_agent_free(m_agent);
        m_agent = nullptr;
    }

    // Returns the log of the whole run, earlier cases included. Cases that care note the length
    // first and look only at the text after it, with mid(before).
    QString logText()
    {
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The mock keeps the default agent in a Python attribute; a helper method reads it.
    QString defaultAgent()
    {
        m_bus.mock.addMethod(kBluez, "/org/bluez", "org.bluez.AgentManager1", "TestDefaultAgent", "", "s",
                             "ret = self.default_agent or ''");
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, "/org/bluez", "org.bluez.AgentManager1",
                                                        "TestDefaultAgent");
        QDBusMessage r = m_bus.mock.connection().call(m);
        return r.arguments().value(0).toString();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Behaviour>();
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
        GError* gerr = nullptr;
        // The message-bus flag makes GDBus say Hello to the bus, which gives the connection a
        // unique name of its own; the refusal line in the log is checked against that name.
        m_stranger = g_dbus_connection_new_for_address_sync(
            m_bus.mock.address().toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &gerr);
        QVERIFY2(m_stranger, gerr ? gerr->message : "");
        m_logFile = krtest::sysroot() + "/tmp/vble-agent.log";
        log_set_filename(m_logFile.toUtf8().constData(), 1 << 24, 2);
    }

    void cleanupTestCase()
    {
        if (m_stranger) {
            g_dbus_connection_close_sync(m_stranger, nullptr, nullptr);
            g_object_unref(m_stranger);
        }
        m_bus.stop();
    }

    // Rebuilds the world for each case. The mock's adapter and device exist before the library's
    // adapter is created, and the last check makes sure the device is already cached, since the
    // tests compare the pointer handed to callbacks with this lookup.
    void init()
    {
        QVERIFY(m_bus.mock.reset(kBluez));
        g_owner = Owner();
        m_bus.mock.addAdapter("hci0", "radio");
        QCOMPARE(m_bus.mock.addDevice("hci0", kAddress, "Paddle"), QString(kDevPath));
        m_adapter = vble_adapter_get_default(m_bus.conn);
        QVERIFY(m_adapter);
        QVERIFY(vble_adapter_get_device_by_path(m_adapter, kDevPath));
    }

    // Runs after failed cases too, so it must cope with whatever state they left. The agent goes
    // before the adapter it borrows.
    void cleanup()
    {
        drop();
        m_bus.mock.thaw(krtest::MockBus::BlueZ); // a failed case may leave it stopped
        if (m_adapter)
            vble_adapter_free(m_adapter);
        m_adapter = nullptr;
    }

    void registersAsDefaultKeyboardDisplay()
    {
        QVERIFY(create());
        QVERIFY(registered());
        QCOMPARE(vble_agent_get_registration(m_agent), AGENT_REGISTERED);
        const auto calls = m_bus.mock.getCalls(kBluez, "/org/bluez");
        QStringList methods;
        for (const auto& c : calls)
            methods << c.method;
        QCOMPARE(methods, QStringList({"RegisterAgent", "RequestDefaultAgent"}));
        QCOMPARE(calls[0].args.value(0).value<QDBusObjectPath>().path(), QString(kAgentPath));
        QCOMPARE(calls[0].args.value(1).toString(), QString("KeyboardDisplay"));
        QCOMPARE(defaultAgent(), QString(kAgentPath));
        QCOMPARE(QString(vble_agent_get_capability_name(NO_INPUT_NO_OUTPUT)), QString("NoInputNoOutput"));
        // A value outside the known capabilities gives null rather than some default name.
        QVERIFY(!vble_agent_get_capability_name(5));
        drop();
    }

    // A refused RegisterAgent does not stop the sequence: RequestDefaultAgent is still sent, yet
    // the final state is AGENT_NOT_REGISTERED.
    void failedRegistrationStillRequestsDefault()
    {
        QVERIFY(m_bus.fail("/org/bluez", "org.bluez.AgentManager1", "RegisterAgent", "os"));
        const int before = logText().size();
        QVERIFY(create());
        QVERIFY(registered());
        QCOMPARE(vble_agent_get_registration(m_agent), AGENT_NOT_REGISTERED);
        QStringList methods;
        for (const auto& c : m_bus.mock.getCalls(kBluez, "/org/bluez"))
            methods << c.method;
        QCOMPARE(methods, QStringList({"RegisterAgent", "RequestDefaultAgent"}));
        const QString log = logText().mid(before);
        QVERIFY2(log.contains("ERROR [Agent] AgentManager call failed 'RegisterAgent': ") && log.contains("refused by the test"),
                 qPrintable(log));
        QVERIFY(log.contains("DEBUG [Agent] failed to register agent\n"));
        QVERIFY(log.contains("DEBUG [Agent] failed to register agent as default agent\n"));
        // Exported all the same: it answers.
        auto r = call("RequestPinCode", g_variant_new("(o)", kDevPath));
        QVERIFY(finished(r));
        QCOMPARE(r->text, QString("941"));
        drop();
    }

    // BlueZ slow to answer the registration: creating returns at once, and
    // an agent freed while a call is out is reached by no late answer (the
    // default is never asked for a freed agent).
    void registrationOutWhenFreed_data()
    {
        QTest::addColumn<QString>("stalled");
        // The manager calls expected by the end. When RegisterAgent stalls, the list stops there,
        // because the agent is freed before the answer that would lead to RequestDefaultAgent.
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("RegisterAgent") << "RegisterAgent" << QStringList{"RegisterAgent"};
        QTest::newRow("RequestDefaultAgent")
            << "RequestDefaultAgent" << QStringList{"RegisterAgent", "RequestDefaultAgent"};
    }

    void registrationOutWhenFreed()
    {
        QFETCH(QString, stalled);
        QFETCH(QStringList, sent);
        // Armed before create(), which already sends the first registration call. The signature
        // has to fit the stalled method: RegisterAgent takes a path and a capability,
        // RequestDefaultAgent only a path.
        QVERIFY(m_bus.mock.freezeOnCall(krtest::MockBus::BlueZ, "/org/bluez", "org.bluez.AgentManager1", stalled,
                                        stalled == "RegisterAgent" ? "os" : "o"));
        bool told = false;
        QVERIFY(create());
        vble_agent_set_user_data(m_agent, &told);
        // A lambda without captures converts to a plain function pointer, so the flag travels
        // through the agent's user data.
        vble_agent_set_registered_cb(m_agent, [](vble_agent* a, AgentRegistration) {
            *static_cast<bool*>(vble_agent_get_user_data(a)) = true;
        });
        // Still registering straight after creation, which shows that create() did not wait for
        // BlueZ.
        QCOMPARE(vble_agent_get_registration(m_agent), AGENT_REGISTERING);
        QVERIFY(krtest::waitFor([&] { return m_bus.mock.isFrozen(krtest::MockBus::BlueZ); }, 30000));
        QCOMPARE(vble_agent_get_registration(m_agent), AGENT_REGISTERING);
        // Freed while the mock is frozen, so the answer released by the thaw can only arrive when
        // the agent is already gone.
        drop();
        QVERIFY(m_bus.mock.thaw(krtest::MockBus::BlueZ));
        // Two round trips: the stalled call's answer, and anything a late
        // answer would have sent, have been dispatched.
        QVERIFY(m_bus.settle());
        QVERIFY(m_bus.settle());
        QVERIFY(!told);
        QCOMPARE(managerCalls(), sent);
    }

    // A call held while its sender is checked, and the agent freed before
    // the bus answered the check: the call is rejected, nothing else runs.
    void callHeldForTheSenderCheckWhenFreed()
    {
        vble_agent* agent = create();
        QVERIFY(registered());
        auto r = call("RequestPinCode", g_variant_new("(o)", kDevPath));
        // GLib's context iterated by hand, one iteration at a time: the
        // check's answer is dispatched at the earliest in the iteration after
        // the one that sent it, so the agent is freed with the check out.
        QElapsedTimer waited;
        waited.start();
        // Watches the agent's own field, as the state lasts only a moment and has no outward sign.
        // The loop stops in the first iteration that leaves a check outstanding, and sleeps
        // briefly when nothing was dispatched so that it doesn't spin.
        while (!agent->checks && waited.elapsed() < krtest::scaledMs(30000)) {
            if (!g_main_context_iteration(nullptr, FALSE))
                QThread::msleep(1);
        }
        QVERIFY(agent->checks);
        drop();
        QVERIFY(finished(r));
        QCOMPARE(r->errorName, QString(kRejected));
        QCOMPARE(r->errorMessage, QString("Agent released"));
        QVERIFY(m_bus.settle());
        // The owner was not asked, because the sender check comes before the callback.
        QCOMPARE(g_owner.calls, 0);
    }

    void answersAsOwnerDecides_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QString>("refusal"); // the message of a rejection
        QTest::addColumn<QString>("given");   // what the owner's callback sees

        const struct
        {
            const char* method;
            const char* refusal;
            const char* given;
        } kinds[] = {
            {"RequestPinCode", "Pairing rejected", "941"},
            {"RequestPasskey", "No passkey inputted", ""},
            {"RequestConfirmation", "Pairing rejected", "4711"},
            {"RequestAuthorization", "Pairing rejected", ""},
            {"AuthorizeService", "Service not authorized", kSerialUuid},
        };
        const struct
        {
            Behaviour b;
            const char* name;
        } behaviours[] = {{NoCallback, "no callback"},
                          {Refuse, "refuse"},
                          {Accept, "accept"},
                          {LaterAccept, "later accept"},
                          {LaterRefuse, "later refuse"}};
        // Each of the five request kinds is crossed with the five behaviours, giving 25 rows. The
        // refusal text is present in accepting rows too, but is compared only when the request was
        // turned down.
        for (const auto& k : kinds)
            for (const auto& b : behaviours)
                QTest::addRow("%s, %s", k.method, b.name) << k.method << b.b << k.refusal << k.given;
    }

    // Follows one request from the call to the reply. With a "later" behaviour it first shows that
    // the request stays open, then settles it with the function that fits its kind; the remaining
    // checks are the same for immediate and delayed answers.
    void answersAsOwnerDecides()
    {
        QFETCH(QString, method);
        QFETCH(Behaviour, behaviour);
        QFETCH(QString, refusal);
        QFETCH(QString, given);

        g_owner.behaviour = behaviour;
        vble_agent* agent = create(behaviour != NoCallback);
        GVariant* params = nullptr;
        if (method == "RequestConfirmation")
            params = g_variant_new("(ou)", kDevPath, 4711u);
        else if (method == "AuthorizeService")
            params = g_variant_new("(os)", kDevPath, kSerialUuid);
        else
            params = g_variant_new("(o)", kDevPath);
        auto r = call(method.toUtf8().constData(), params);

        const bool later = behaviour == LaterAccept || behaviour == LaterRefuse;
        if (later) {
            QVERIFY(krtest::waitFor([] { return g_owner.calls == 1; }, 30000));
            QVERIFY(vble_agent_get_pending(agent) != AGENT_REQUEST_NONE);
            // Gives a premature reply time to arrive; without the wait, the next check could pass
            // merely because nothing had been dispatched yet.
            QTest::qWait(50);
            QVERIFY2(!m_bluez.answered(r), "a request left for later is answered only when settled");
            if (behaviour == LaterRefuse)
                QVERIFY(vble_agent_reject(agent));
            else if (method == "RequestPasskey") {
                // The wrong way of settling returns false and leaves the request open, which is
                // why the right one still succeeds on the next line. The other kinds show the
                // reverse: a passkey is turned down and a plain accept works.
                QVERIFY(!vble_agent_accept(agent)); // a passkey must be supplied
                QVERIFY(vble_agent_supply_passkey(agent, 654321));
            } else {
                QVERIFY(!vble_agent_supply_passkey(agent, 1));
                QVERIFY(vble_agent_accept(agent));
            }
            QCOMPARE(vble_agent_get_pending(agent), AGENT_REQUEST_NONE);
            // Once settled there is nothing left to reject, so a second answer reports false.
            QVERIFY(!vble_agent_reject(agent));
        }
        QVERIFY(finished(r));

        if (behaviour != NoCallback) {
            QCOMPARE(g_owner.calls, 1);
            QCOMPARE(g_owner.device, vble_adapter_get_device_by_path(m_adapter, kDevPath));
            // An empty column means the callback gets no code for this kind, so there is nothing
            // to compare.
            if (!given.isEmpty())
                QCOMPARE(g_owner.code, given);
        }

        const bool accepted = behaviour == Accept || behaviour == LaterAccept;
        if (!accepted) {
            QCOMPARE(r->errorName, QString(kRejected));
            QCOMPARE(r->errorMessage, refusal);
            QVERIFY(r->text.isEmpty());
        } else {
            QVERIFY2(r->errorName.isEmpty(), qPrintable(r->errorName + ": " + r->errorMessage));
            if (method == "RequestPinCode")
                QCOMPARE(r->text, QString("941"));
            else if (method == "RequestPasskey")
                QCOMPARE(r->number, behaviour == Accept ? 123456 : 654321);
            else
                QCOMPARE(r->signature, QString("()"));
        }
        // Settling a request, even by rejecting it, is not reported to the owner as a
        // cancellation.
        QCOMPARE(g_owner.cancels, 0);
        drop();
    }

    void displayedCodesReachTheOwner()
    {
        QVERIFY(create());
        auto pin = call("DisplayPinCode", g_variant_new("(os)", kDevPath, "0815"));
        QVERIFY(finished(pin));
        QVERIFY(pin->errorName.isEmpty());
        QCOMPARE(g_owner.code, QString("0815"));
        QCOMPARE(g_owner.device, vble_adapter_get_device_by_path(m_adapter, kDevPath));
        // The passkey travels as a number and reaches the owner as six digits with leading zeros,
        // 1234 becoming "001234". The log line keeps the plain number and adds the count of digits
        // entered.
        auto key = call("DisplayPasskey", g_variant_new("(ouq)", kDevPath, 1234u, guint16(2)));
        QVERIFY(finished(key));
        QVERIFY(key->errorName.isEmpty());
        QCOMPARE(g_owner.code, QString("001234"));
        QVERIFY(logText().contains("DEBUG [Agent] passkey: 1234, entered: 2\n"));
        drop();

        // Without a display callback the codes are only logged.
        QVERIFY(create(false));
        // Clears what the first half recorded, so a call count of 0 speaks for the second agent
        // alone.
        g_owner = Owner();
        auto quiet = call("DisplayPinCode", g_variant_new("(os)", kDevPath, "4321"));
        QVERIFY(finished(quiet));
        QVERIFY(quiet->errorName.isEmpty());
        QCOMPARE(g_owner.calls, 0);
        QVERIFY(logText().contains("DEBUG [Agent] displaying pincode 4321\n"));
        drop();
    }

    void waitingRequestEnds_data()
    {
        // Cancel and Release are sent over the bus, while "free" stands for destroying the agent
        // locally; Release and free end the request with the same message.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("Cancel") << "Cancel" << "Pairing cancelled";
        QTest::newRow("Release") << "Release" << "Agent released";
        QTest::newRow("free") << "free" << "Agent released";
    }

    // Leaves a confirmation open and ends it from outside. The waiting caller must still get a
    // rejection, and the owner must hear of it through the cancel callback.
    void waitingRequestEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        g_owner.behaviour = LaterAccept;
        vble_agent* agent = create();
        auto r = call("RequestConfirmation", g_variant_new("(ou)", kDevPath, 111111u));
        QVERIFY(krtest::waitFor([&] { return vble_agent_get_pending(agent) == AGENT_REQUEST_CONFIRMATION; }, 30000));

        // A second request while one waits is refused at once.
        auto second = call("RequestAuthorization", g_variant_new("(o)", kDevPath));
        QVERIFY(finished(second));
        QCOMPARE(second->errorName, QString(kRejected));
        // The refused request did not reach the owner and did not displace the one that waits.
        QCOMPARE(g_owner.calls, 1);
        QCOMPARE(vble_agent_get_pending(agent), AGENT_REQUEST_CONFIRMATION);

        if (how == "free") {
            drop();
            // The pointer is stale after drop(); null also marks that there is no agent left to
            // question at the end.
            agent = nullptr;
        } else {
            auto ended = call(how.toUtf8().constData(), nullptr);
            QVERIFY(finished(ended));
            QVERIFY(ended->errorName.isEmpty());
            QCOMPARE(vble_agent_get_pending(agent), AGENT_REQUEST_NONE);
        }
        QVERIFY(finished(r));
        QCOMPARE(r->errorName, QString(kRejected));
        QCOMPARE(r->errorMessage, message);
        // Exactly one cancellation: for the request that was waiting, and none for the second one,
        // which was refused without being shown to the owner.
        QCOMPARE(g_owner.cancels, 1);
        if (agent) {
            QVERIFY(!vble_agent_accept(agent));
            drop();
        }
    }

    // Another program on the bus must not answer, cancel or release a pairing:
    // each call from it is refused and changes nothing, whether or not a
    // request of BlueZ's waits; the same call from BlueZ is then taken.
    void callsFromOthersAreRejected_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("waiting");
        const char* methods[] = {"RequestPinCode",       "RequestPasskey",   "RequestConfirmation",
                                 "RequestAuthorization", "AuthorizeService", "DisplayPinCode",
                                 "DisplayPasskey",       "Cancel",           "Release"};
        // Nine methods, each with and without a request open, give 18 rows.
        for (const char* m : methods) {
            QTest::addRow("%s, nothing waiting", m) << m << false;
            QTest::addRow("%s, a request waiting", m) << m << true;
        }
    }

    void callsFromOthersAreRejected()
    {
        QFETCH(QString, method);
        QFETCH(bool, waiting);
        const QByteArray name = method.toUtf8();
        // Builds a new variant on every use, because a call consumes its floating arguments and
        // the same method is called twice, first by the stranger and then by BlueZ.
        auto params = [&]() -> GVariant* {
            if (method == "RequestConfirmation")
                return g_variant_new("(ou)", kDevPath, 4711u);
            if (method == "AuthorizeService")
                return g_variant_new("(os)", kDevPath, kSerialUuid);
            if (method == "DisplayPinCode")
                return g_variant_new("(os)", kDevPath, "0815");
            if (method == "DisplayPasskey")
                return g_variant_new("(ouq)", kDevPath, 1234u, guint16(0));
            if (method == "Cancel" || method == "Release")
                return nullptr;
            return g_variant_new("(o)", kDevPath);
        };

        g_owner.behaviour = waiting ? LaterAccept : Accept;
        vble_agent* agent = create();
        std::shared_ptr<Reply> pending;
        if (waiting) {
            pending = call("RequestPinCode", g_variant_new("(o)", kDevPath));
            QVERIFY(krtest::waitFor([&] { return vble_agent_get_pending(agent) == AGENT_REQUEST_PINCODE; }, 30000));
        }
        // The baseline is 1 when a request waits, since its callback has already run, and 0
        // otherwise. The comparisons below are relative to it.
        const int callsBefore = g_owner.calls;
        const int logBefore = logText().size();

        auto foreign = strangerCall(name.constData(), params());
        QVERIFY(finished(foreign));
        QCOMPARE(foreign->errorName, QString(kRejected));
        QCOMPARE(g_owner.calls, callsBefore);
        QCOMPARE(g_owner.cancels, 0);
        QCOMPARE(vble_agent_get_pending(agent), waiting ? AGENT_REQUEST_PINCODE : AGENT_REQUEST_NONE);
        const QString log = logText().mid(logBefore);
        QVERIFY2(log.contains(QString("INFO [Agent] %1 from %2 refused: not org.bluez\n")
                                  .arg(method, g_dbus_connection_get_unique_name(m_stranger))),
                 qPrintable(log));

        if (waiting) {
            // The open request must have survived the foreign call and still be answerable. It is
            // settled before BlueZ repeats the call, because a second request would be refused
            // while one waits; the behaviour then changes to Accept so that the repeated one is
            // answered directly.
            QVERIFY(!m_bluez.answered(pending));
            QVERIFY(vble_agent_accept(agent));
            QVERIFY(finished(pending));
            QCOMPARE(pending->text, QString("941"));
            g_owner.behaviour = Accept;
        }
        // The same call from BlueZ reaches the owner.
        auto own = call(name.constData(), params());
        QVERIFY(finished(own));
        QVERIFY2(own->errorName.isEmpty(), qPrintable(own->errorName + ": " + own->errorMessage));
        // Cancel and Release succeed here but ask the owner nothing, so the count stays at the
        // baseline.
        const bool reachesOwner = method != "Cancel" && method != "Release";
        QCOMPARE(g_owner.calls, callsBefore + (reachesOwner ? 1 : 0));
        drop();
    }

    void bondingAndUncachedDevices_data()
    {
        QTest::addColumn<QString>("method");
        // Whether the request itself moves the device from BOND_NONE to BONDING.
        QTest::addColumn<bool>("bonds");
        QTest::newRow("RequestPasskey") << "RequestPasskey" << true;
        QTest::newRow("RequestAuthorization") << "RequestAuthorization" << true;
        QTest::newRow("RequestPinCode") << "RequestPinCode" << false;
    }

    void bondingAndUncachedDevices()
    {
        QFETCH(QString, method);
        QFETCH(bool, bonds);
        g_owner.behaviour = Refuse;
        QVERIFY(create());
        VbleDevice* device = vble_adapter_get_device_by_path(m_adapter, kDevPath);
        QCOMPARE(vble_device_get_bonding_state(device), BOND_NONE);
        auto r = call(method.toUtf8().constData(), g_variant_new("(o)", kDevPath));
        QVERIFY(finished(r));
        QCOMPARE(r->errorName, QString(kRejected));
        QCOMPARE(vble_device_get_bonding_state(device), bonds ? BONDING : BOND_NONE);
        // BONDING was already visible inside the callback, so the state is set before the owner is
        // asked. The previous check shows that it stays so after the refusal.
        QCOMPARE(g_owner.bondingAtCall, bonds ? BONDING : BOND_NONE);

        g_owner = Owner();
        g_owner.behaviour = Accept;
        // A path the adapter does not know is no reason to refuse: the owner is called with a null
        // device and its acceptance counts. Callbacks therefore have to handle null.
        auto stranger = call(method.toUtf8().constData(), g_variant_new("(o)", kStranger));
        QVERIFY(finished(stranger));
        QVERIFY(stranger->errorName.isEmpty());
        QVERIFY(g_owner.deviceSeen);
        QVERIFY(!g_owner.device);
        drop();
    }

    void badCallsAreAnswered_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown method") << "Frobnicate" << "" << "org.freedesktop.DBus.Error.UnknownMethod";
        QTest::newRow("pin code, string") << "RequestPinCode" << "s" << "org.freedesktop.DBus.Error.InvalidArgs";
        QTest::newRow("confirmation, no passkey") << "RequestConfirmation" << "o"
                                                  << "org.freedesktop.DBus.Error.InvalidArgs";
        // The last argument is sent as a 32-bit "u" where the method takes a 16-bit "q", so the
        // signature fails although the value would fit.
        QTest::newRow("display passkey, wide") << "DisplayPasskey" << "ouu" << "org.freedesktop.DBus.Error.InvalidArgs";
        QTest::newRow("service, int") << "AuthorizeService" << "oi" << "org.freedesktop.DBus.Error.InvalidArgs";
    }

    void badCallsAreAnswered()
    {
        QFETCH(QString, method);
        QFETCH(QString, signature);
        QFETCH(QString, error);
        QVERIFY(create());
        // Stays null for the empty signature, which sends the call without arguments. The "s" row
        // passes the device path as a string, so only the type is wrong and not the content.
        GVariant* params = nullptr;
        if (signature == "s")
            params = g_variant_new("(s)", kDevPath);
        else if (signature == "o")
            params = g_variant_new("(o)", kDevPath);
        else if (signature == "ouu")
            params = g_variant_new("(ouu)", kDevPath, 1u, 2u);
        else if (signature == "oi")
            params = g_variant_new("(oi)", kDevPath, 7);
        auto r = call(method.toUtf8().constData(), params);
        QVERIFY(finished(r));
        QCOMPARE(r->errorName, error);
        // Calls with a wrong signature are turned away before any callback sees them.
        QCOMPARE(g_owner.calls, 0);
        // The agent still answers afterwards.
        auto pin = call("RequestPinCode", g_variant_new("(o)", kDevPath));
        QVERIFY(finished(pin));
        QCOMPARE(pin->text, QString("941"));
        drop();
    }

    // Each agent is freed right after creation, with no main loop run in between, so its
    // registration is still under way. All use the same path, and every other one has callbacks
    // installed.
    void createAndFreeRepeatedly()
    {
        for (int i = 0; i < 100; ++i) {
            vble_agent* agent = create(i % 2 == 0);
            QVERIFY(agent);
            QCOMPARE(QString(vble_agent_get_path(agent)), QString(kAgentPath));
            drop();
        }
        auto r = call("RequestPinCode", g_variant_new("(o)", kDevPath));
        QVERIFY(finished(r));
        QVERIFY(!r->errorName.isEmpty());
        // An error other than the agent's own Rejected shows that nobody answers at the path any
        // more, so no freed agent was left exported.
        QVERIFY(r->errorName != QString(kRejected));
        QVERIFY(r->text.isEmpty());
    }
};

// The moc file follows the class because the Q_OBJECT class is defined in this source file.
KR_TEST_MAIN_CORE(TestVbleAgent)
#include "tst_vbleagent.moc"
