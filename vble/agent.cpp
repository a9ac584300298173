/*
 * Answers BlueZ's pairing calls on behalf of an operator. Each incoming call is first held as a
 * SenderCheck until the bus confirms that its sender owns BlueZ's name; dispatch then runs the
 * matching callback, and settle either answers at once or parks the invocation in agent->pending
 * until vble_agent_accept, vble_agent_reject or vble_agent_supply_passkey finishes it. At most one
 * request is parked at a time. Registering the agent is a separate chain of two asynchronous
 * calls. Both chains hold their own reference to the agent's cancellable, which tells a late
 * answer that the agent has been freed.
 */
#include "agent.h"

#include "adapter.h"
#include "device.h"
#include "logger.h"
#include "utility.h"

namespace {

const char kTag[] = "Agent";
const char kBluez[] = "org.bluez";
const char kBluezPath[] = "/org/bluez";
const char kAgentManager[] = "org.bluez.AgentManager1";
// The D-Bus error name under which every refusal made through reject() is sent.
const char kRejected[] = "org.bluez.Error.Rejected";
// One constant for both uses: the PIN callback is shown it, and an accepted request returns it, so
// the operator sees the very PIN BlueZ receives.
const char kPinCode[] = "941";

// Indexed directly by the capability value, so the order has to follow the constants from
// DISPLAY_ONLY to KEYBOARD_DISPLAY.
const char* const kCapabilities[] = {"DisplayOnly", "DisplayYesNo", "KeyboardOnly", "NoInputNoOutput",
                                     "KeyboardDisplay"};

// The argument types listed here are the ones dispatch() checks again with typed() before
// unpacking. A method added here needs a branch there, or it ends in the unknown-method answer.
const char kIntrospection[] = "<node name='/org/bluez/VbleAgent'>"
                              "  <interface name='org.bluez.Agent1'>"
                              "    <method name='Release'/>"
                              "    <method name='RequestPinCode'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='s' name='pincode' direction='out'/>"
                              "    </method>"
                              "    <method name='DisplayPinCode'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='s' name='pincode' direction='in'/>"
                              "    </method>"
                              "    <method name='RequestPasskey'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='u' name='passkey' direction='out'/>"
                              "    </method>"
                              "    <method name='DisplayPasskey'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='u' name='passkey' direction='in'/>"
                              "      <arg type='q' name='entered' direction='in'/>"
                              "    </method>"
                              "    <method name='RequestConfirmation'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='u' name='passkey' direction='in'/>"
                              "    </method>"
                              "    <method name='RequestAuthorization'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "    </method>"
                              "    <method name='AuthorizeService'>"
                              "      <arg type='o' name='device' direction='in'/>"
                              "      <arg type='s' name='uuid' direction='in'/>"
                              "    </method>"
                              "    <method name='Cancel'/>"
                              "  </interface>"
                              "</node>";

// Nobody waits for these answers: the bound only ends a call BlueZ or the
// bus never answers (D-Bus's usual 25 s).
const gint kAnswerTimeoutMs = 25000;

// Passkeys are six decimal digits.
const guint32 kMaxPasskey = 999999;

// The refusal text BlueZ passes on for each kind of request.
const char* refusalText(AgentRequest kind)
{
    // PIN, confirmation and authorization requests share the default text.
    switch (kind) {
    case AGENT_REQUEST_PASSKEY:
        return "No passkey inputted";
    case AGENT_AUTHORIZE_SERVICE:
        return "Service not authorized";
    default:
        return "Pairing rejected";
    }
}

void reject(GDBusMethodInvocation* invocation, const char* message)
{
    // Answering uses up the invocation: GDBus takes over its reference. Each one may be answered
    // only once, and callers must not touch it afterwards.
    g_dbus_method_invocation_return_dbus_error(invocation, kRejected, message);
}

// Answers a settled request: success carries the PIN or passkey its kind returns.
void answer(GDBusMethodInvocation* invocation, AgentRequest kind, AgentAnswer verdict, guint32 passkey)
{
    // Every verdict other than acceptance is a refusal. AGENT_ANSWER_LATER does not get this far,
    // because settle() parks such a request first.
    if (verdict != AGENT_ANSWER_ACCEPT) {
        reject(invocation, refusalText(kind));
        return;
    }
    switch (kind) {
    case AGENT_REQUEST_PINCODE:
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", kPinCode));
        break;
    case AGENT_REQUEST_PASSKEY:
        // 999999 still passes; 1000000 is turned into a rejection, which ends the request as well.
        if (passkey > kMaxPasskey) {
            log_error(kTag, "passkey %u has more than six digits", passkey);
            reject(invocation, refusalText(kind));
            break;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", passkey));
        break;
    // The other kinds return no arguments, so an empty reply is the consent.
    default:
        g_dbus_method_invocation_return_value(invocation, nullptr);
        break;
    }
}

// Keeps the invocation (the handler owns it until it is answered) until the
// owner settles it.
void defer(vble_agent* agent, GDBusMethodInvocation* invocation, AgentRequest kind)
{
    // There is a single slot and no check here: dispatch() has already refused the request if the
    // slot was taken.
    agent->pending = invocation;
    agent->pending_kind = kind;
}

// Drops the waiting request with a rejection; TRUE when one waited.
gboolean dropPending(vble_agent* agent, const char* message)
{
    if (!agent->pending)
        return FALSE;
    // The slot is emptied before anything else runs. A cancel callback that asks for the pending
    // request or tries to accept it finds none, and the invocation cannot be answered twice.
    GDBusMethodInvocation* invocation = agent->pending;
    agent->pending = nullptr;
    agent->pending_kind = AGENT_REQUEST_NONE;
    reject(invocation, message);
    if (agent->cancel_callback)
        agent->cancel_callback(agent);
    return TRUE;
}

// The device may come out NULL, and it is handed to the callbacks like that.
VbleDevice* lookUp(vble_agent* agent, const char* path)
{
    return agent->adapter ? vble_adapter_get_device_by_path(agent->adapter, path) : nullptr;
}

// Called before the operator's callback, so the device already counts as bonding while the
// question is open. Nothing here takes the state back after a refusal.
void enterBonding(VbleDevice* device)
{
    if (device)
        vble_device_set_bonding_state(device, BONDING);
}

// Hands a request to its callback and answers now or keeps it waiting.
void settle(vble_agent* agent, GDBusMethodInvocation* invocation, AgentRequest kind, AgentAnswer verdict,
            guint32 passkey)
{
    // The invocation is parked only after the callback has returned. A callback that calls
    // vble_agent_accept from inside itself therefore gets FALSE; it has to return its verdict, or
    // return AGENT_ANSWER_LATER and settle the request afterwards.
    if (verdict == AGENT_ANSWER_LATER) {
        defer(agent, invocation, kind);
        return;
    }
    answer(invocation, kind, verdict, passkey);
}

// Guards each g_variant_get in dispatch(), which would misread arguments of another type. On FALSE
// the call has already been answered with an error, so the caller just returns.
gboolean typed(GVariant* parameters, const char* type, const char* method, GDBusMethodInvocation* invocation)
{
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type)))
        return TRUE;
    log_error(kTag, "%s with arguments of type %s dropped", method,
              parameters ? g_variant_get_type_string(parameters) : "()");
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                               "Unexpected argument types");
    return FALSE;
}

void dispatch(vble_agent* agent, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);

// A call waiting for the answer to whether its sender owns BlueZ's name.
struct SenderCheck
{
    // Cleared by vble_agent_free while the bus call is still under way. The record itself lives on
    // until onNameOwner runs.
    vble_agent* agent;                 // null once the agent is freed
    GCancellable* cancellable;         // the agent's, referenced
    GDBusMethodInvocation* invocation; // answered by the check's end or by free
    gchar* sender;
    gchar* method;
    GVariant* parameters; // referenced, may be NULL
};

// Leaves the invocation alone: by now it has been answered, parked in the agent, or rejected by
// vble_agent_free.
void freeCheck(SenderCheck* check)
{
    g_object_unref(check->cancellable);
    g_free(check->sender);
    g_free(check->method);
    if (check->parameters)
        g_variant_unref(check->parameters);
    g_free(check);
}

// Ends one sender check. It runs exactly once for each check, also after a cancellation or a
// timeout, which makes it the one place where the record is freed.
void onNameOwner(GObject* source, GAsyncResult* result, gpointer data)
{
    SenderCheck* check = static_cast<SenderCheck*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    vble_agent* agent = check->agent;
    // Tested before the agent is touched, since after vble_agent_free there is no list left to
    // remove the check from.
    if (!agent || g_cancellable_is_cancelled(check->cancellable)) {
        // The agent is gone: free() has answered the call already.
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
        freeCheck(check);
        return;
    }
    // Taken off the list before the call is answered, so that vble_agent_free no longer finds this
    // invocation and answers it a second time.
    agent->checks = g_list_remove(agent->checks, check);
    bool same = false;
    // No owner, a bus error and a timeout all leave `same` false, so the call is refused whenever
    // the owner cannot be established.
    if (!reply) {
        log_info(kTag, "no owner of %s: %s", kBluez, error ? error->message : "");
    } else {
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        // Both are unique bus names. If BlueZ's name belongs to ":1.7", a call from ":1.7" passes
        // and one from ":1.42" is refused. The owner string points into the reply, so it is
        // compared before the reply is released.
        same = g_strcmp0(owner, check->sender) == 0;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (same) {
        dispatch(agent, check->method, check->parameters, check->invocation);
    } else {
        log_info(kTag, "%s from %s refused: not %s", check->method, check->sender, kBluez);
        reject(check->invocation, "Not sent by BlueZ");
    }
    // Comes after dispatch(), because the method name, the arguments and the strings unpacked from
    // them belong to this record.
    freeCheck(check);
}

void bluez_agent_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer user_data)
{
    vble_agent* agent = static_cast<vble_agent*>(user_data);

    // Only BlueZ pairs, cancels or releases: any other program on the bus
    // could otherwise answer or end the operator's pairing. The owner is
    // asked at each call, not remembered (BlueZ may have restarted since the
    // last one), and without waiting for the bus: the call is held until the
    // answer comes.
    if (!sender) {
        // A sender is missing when the message did not come through a message bus. There is then
        // no name to compare, so the call is refused without asking.
        log_info(kTag, "%s from an unnamed peer refused: not %s", method, kBluez);
        reject(invocation, "Not sent by BlueZ");
        return;
    }
    SenderCheck* check = g_new0(SenderCheck, 1);
    check->agent = agent;
    // The check takes its own reference because vble_agent_free drops the agent's before
    // onNameOwner has run.
    check->cancellable = G_CANCELLABLE(g_object_ref(agent->cancellable));
    check->invocation = invocation;
    // GDBus lends the strings and the arguments only for the length of this handler, while the
    // check outlives it. The strings are copied and the arguments referenced.
    check->sender = g_strdup(sender);
    check->method = g_strdup(method);
    check->parameters = parameters ? g_variant_ref(parameters) : nullptr;
    // Listed before the question is sent, so that freeing the agent at any later moment finds the
    // held invocation and answers it.
    agent->checks = g_list_append(agent->checks, check);
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", kBluez), G_VARIANT_TYPE("(s)"),
                           G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, agent->cancellable, onNameOwner,
                           check);
}

// A call from BlueZ's owner, handled as its method says.
void dispatch(vble_agent* agent, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    // Borrowed from `parameters`, as are the PIN and UUID strings below. A callback that needs one
    // after it returns has to copy it.
    const gchar* path = nullptr;

    // A request while another waits for the operator is refused at once.
    const bool isRequest = g_str_equal(method, "RequestPinCode") || g_str_equal(method, "RequestPasskey")
                           || g_str_equal(method, "RequestConfirmation")
                           || g_str_equal(method, "RequestAuthorization") || g_str_equal(method, "AuthorizeService");
    // Only requests are turned away. Display calls, Cancel and Release still get through while one
    // waits, and Cancel has to, since the waiting request is what it ends.
    if (isRequest && agent->pending) {
        log_info(kTag, "%s refused: another request is waiting", method);
        reject(invocation, "Another request is waiting");
        return;
    }

    if (g_str_equal(method, "RequestPinCode")) {
        if (!typed(parameters, "(o)", method, invocation))
            return;
        g_variant_get(parameters, "(&o)", &path);
        log_debug(kTag, "request pincode for %s", path);
        VbleDevice* device = lookUp(agent, path);
        // The verdict starts as a rejection in each request branch, so a request whose callback
        // was never set is refused and not left waiting.
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
        if (agent->request_pincode_callback)
            verdict = agent->request_pincode_callback(agent, device, kPinCode);
        settle(agent, invocation, AGENT_REQUEST_PINCODE, verdict, 0);
    } else if (g_str_equal(method, "DisplayPinCode")) {
        if (!typed(parameters, "(os)", method, invocation))
            return;
        const gchar* pincode = nullptr;
        g_variant_get(parameters, "(&o&s)", &path, &pincode);
        log_debug(kTag, "displaying pincode %s", pincode);
        if (agent->display_callback)
            agent->display_callback(agent, lookUp(agent, path), pincode);
        // Displaying needs no verdict. The call is acknowledged even when no display callback is
        // set.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_str_equal(method, "RequestPasskey")) {
        if (!typed(parameters, "(o)", method, invocation))
            return;
        g_variant_get(parameters, "(&o)", &path);
        VbleDevice* device = lookUp(agent, path);
        // Set before the callback runs, so the callback already sees the device as bonding.
        enterBonding(device);
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
        // Filled in by the callback when it accepts at once. With AGENT_ANSWER_LATER the value is
        // ignored, and the number comes through vble_agent_supply_passkey instead.
        guint32 passkey = 0;
        if (agent->request_passkey_callback)
            verdict = agent->request_passkey_callback(agent, device, &passkey);
        settle(agent, invocation, AGENT_REQUEST_PASSKEY, verdict, passkey);
    } else if (g_str_equal(method, "DisplayPasskey")) {
        if (!typed(parameters, "(ouq)", method, invocation))
            return;
        guint32 passkey = 0;
        guint16 entered = 0;
        g_variant_get(parameters, "(&ouq)", &path, &passkey, &entered);
        log_debug(kTag, "passkey: %u, entered: %u", passkey, entered);
        if (agent->display_callback) {
            char code[16];
            // Leading zeros belong to the code: 1234 is shown as "001234". The buffer also holds
            // the largest 32-bit value, ten digits and the terminator.
            g_snprintf(code, sizeof code, "%06u", passkey);
            agent->display_callback(agent, lookUp(agent, path), code);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_str_equal(method, "RequestConfirmation")) {
        if (!typed(parameters, "(ou)", method, invocation))
            return;
        guint32 passkey = 0;
        g_variant_get(parameters, "(&ou)", &path, &passkey);
        log_debug(kTag, "request confirmation for %u", passkey);
        VbleDevice* device = lookUp(agent, path);
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
        if (agent->request_confirmation_callback)
            verdict = agent->request_confirmation_callback(agent, device, passkey);
        // The passkey was only there for comparison. Accepting returns no number, hence the 0.
        settle(agent, invocation, AGENT_REQUEST_CONFIRMATION, verdict, 0);
    } else if (g_str_equal(method, "RequestAuthorization")) {
        if (!typed(parameters, "(o)", method, invocation))
            return;
        g_variant_get(parameters, "(&o)", &path);
        log_debug(kTag, "request for authorization %s", path);
        VbleDevice* device = lookUp(agent, path);
        enterBonding(device);
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
        if (agent->request_authorization_callback)
            verdict = agent->request_authorization_callback(agent, device);
        settle(agent, invocation, AGENT_REQUEST_AUTHORIZATION, verdict, 0);
    } else if (g_str_equal(method, "AuthorizeService")) {
        if (!typed(parameters, "(os)", method, invocation))
            return;
        const gchar* uuid = nullptr;
        g_variant_get(parameters, "(&o&s)", &path, &uuid);
        log_debug(kTag, "authorize service");
        VbleDevice* device = lookUp(agent, path);
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
        if (agent->authorize_service_callback)
            verdict = agent->authorize_service_callback(agent, device, uuid);
        settle(agent, invocation, AGENT_AUTHORIZE_SERVICE, verdict, 0);
    } else if (g_str_equal(method, "Cancel")) {
        log_debug(kTag, "cancelling pairing");
        // The waiting request is rejected first, then Cancel itself is answered. With nothing
        // waiting only the second happens, and the cancel callback stays silent.
        dropPending(agent, "Pairing cancelled");
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_str_equal(method, "Release")) {
        log_debug(kTag, "agent released");
        dropPending(agent, "Agent released");
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // GDBus answers methods missing from the introspection itself; this
        // covers one the table above forgot, so the caller never waits.
        log_error(kTag, "We should not come here, unknown method");
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "Unknown method");
    }
}

// The agent has no properties, so only the method handler is set.
const GDBusInterfaceVTable kVTable = {bluez_agent_method_call, nullptr, nullptr, {nullptr}};

} // namespace

namespace {

// One registration on its way: RegisterAgent, then RequestDefaultAgent.
struct Registration
{
    // Not to be followed once the cancellable is cancelled: it is not cleared when the agent is
    // freed, unlike the one in SenderCheck.
    vble_agent* agent;
    GCancellable* cancellable; // the agent's, referenced
    // Set by either step and not cleared again, so the agent counts as registered only when both
    // calls succeed.
    bool failed;
};

void onDefaultRequested(GObject* source, GAsyncResult* result, gpointer data);

// A failed call's message, copied. GDBus makes a call's error in its worker
// thread and hands it to the callback through the main context's queue,
// under the context's lock: the worker takes it to queue the answer, the
// thread that dispatches it to take the answer out. That lock is GLib's own,
// which the thread checker does not see, so tests/sanitizers/tsan.supp names
// this function, which reads the error's message field and nothing else (the
// copy is GLib's, unchecked as its calls are). Out of line, so its frame is
// its own reads alone.
G_GNUC_NO_INLINE char* callErrorText(const GError* error)
{
    return g_strdup(error ? error->message : "");
}

// Takes the text through callErrorText so that the error's field is read in that one function. The
// copy is freed here.
void logCallFailed(const char* method, const GError* error)
{
    char* text = callErrorText(error);
    log_error(kTag, "AgentManager call failed '%s': %s", method, text);
    g_free(text);
}

// The answer of one call: -1 when the agent was freed meanwhile (the step
// is freed then), 0 for a failure (logged), 1 for success.
int finishStep(GObject* source, GAsyncResult* result, Registration* step, const char* method)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Released early because only its presence matters from here on. The tests of `reply` below
    // compare the pointer and do not read the variant.
    if (reply)
        g_variant_unref(reply);
    // The cancellable is asked and not the error, since an answer may have arrived just before the
    // agent was freed. Until this test has passed, step->agent may point to freed memory.
    if (g_cancellable_is_cancelled(step->cancellable)) {
        g_clear_error(&error);
        g_object_unref(step->cancellable);
        g_free(step);
        return -1;
    }
    if (!reply) {
        logCallFailed(method, error);
        step->failed = true;
    }
    g_clear_error(&error);
    return reply ? 1 : 0;
}

void callManager(Registration* step, const char* method, GVariant* parameters, GAsyncReadyCallback done)
{
    // The step travels as user data and belongs to the callback from here on. A NULL reply type
    // accepts whatever the method returns.
    g_dbus_connection_call(step->agent->connection, kBluez, kBluezPath, kAgentManager, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, step->cancellable, done, step);
}

void onAgentRegistered(GObject* source, GAsyncResult* result, gpointer data)
{
    Registration* step = static_cast<Registration*>(data);
    const int done = finishStep(source, result, step, "RegisterAgent");
    if (done < 0)
        return;
    // The failure is already recorded in the step. The second call goes out anyway, and the same
    // step carries the mark along.
    if (done == 0)
        log_debug(kTag, "failed to register agent");
    // Asked even after a failure: the agent may be registered already.
    callManager(step, "RequestDefaultAgent", g_variant_new("(o)", step->agent->path), onDefaultRequested);
}

void onDefaultRequested(GObject* source, GAsyncResult* result, gpointer data)
{
    Registration* step = static_cast<Registration*>(data);
    const int done = finishStep(source, result, step, "RequestDefaultAgent");
    if (done < 0)
        return;
    if (done == 0)
        log_debug(kTag, "failed to register agent as default agent");
    vble_agent* agent = step->agent;
    // The outcome is stored before the callback is told, so vble_agent_get_registration gives the
    // same value inside it. The callback comes last, with the step freed and nothing of the agent
    // used after it.
    agent->registration = step->failed ? AGENT_NOT_REGISTERED : AGENT_REGISTERED;
    g_object_unref(step->cancellable);
    g_free(step);
    if (agent->registered_callback)
        agent->registered_callback(agent, agent->registration);
}

} // namespace

// Returns at once with the state AGENT_REGISTERING. The outcome comes later from the main loop,
// through the registered callback or vble_agent_get_registration.
void vble_agentmanager_register_agent(vble_agent* agent)
{
    g_assert(agent != NULL);
    Registration* step = g_new0(Registration, 1);
    step->agent = agent;
    step->cancellable = G_CANCELLABLE(g_object_ref(agent->cancellable));
    agent->registration = AGENT_REGISTERING;
    callManager(step, "RegisterAgent",
                g_variant_new("(os)", agent->path, vble_agent_get_capability_name(agent->capability)),
                onAgentRegistered);
}

// Exports the object first and then asks BlueZ to register its path, so that the path can answer
// when BlueZ calls it. Calls and results are delivered by the main loop, so callbacks set right
// after this returns, before the loop runs again, miss none of them.
vble_agent* vble_agent_create(Adapter* adapter, const char* path, int capability)
{
    g_assert(adapter != NULL);
    g_assert(path != NULL && g_variant_is_object_path(path));
    g_assert(capability >= DISPLAY_ONLY && capability <= KEYBOARD_DISPLAY);

    vble_agent* agent = g_new0(vble_agent, 1);
    agent->path = g_strdup(path);
    agent->capability = capability;
    agent->adapter = adapter;
    // Borrowed from the adapter and used again in vble_agent_free, so the connection has to
    // outlive the agent.
    agent->connection = vble_adapter_get_dbus_connection(adapter);
    g_assert(agent->connection != NULL);
    agent->cancellable = g_cancellable_new();

    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!info) {
        log_error(kTag, "Unable to create node: %s", error ? error->message : "");
        g_clear_error(&error);
    } else {
        agent->registration_id = g_dbus_connection_register_object(agent->connection, agent->path,
                                                                   info->interfaces[0], &kVTable, agent, nullptr,
                                                                   &error);
        if (agent->registration_id == 0) {
            log_error(kTag, "could not export %s: %s", agent->path, error ? error->message : "");
            g_clear_error(&error);
        }
        // The registration keeps its own reference to the interface description.
        g_dbus_node_info_unref(info);
    }

    vble_agentmanager_register_agent(agent);
    return agent;
}

// Settles every open call before the memory goes: BlueZ gets an answer for the held and the parked
// ones alike. user_data is left to its owner.
void vble_agent_free(vble_agent* agent)
{
    g_assert(agent != NULL);
    // A late answer to the registration or to a sender check reaches nothing.
    g_cancellable_cancel(agent->cancellable);
    g_object_unref(agent->cancellable);
    // The checks are answered but not freed, because the pending bus call still carries each
    // pointer. Clearing the agent makes onNameOwner free the record without using it.
    for (GList* it = agent->checks; it; it = it->next) {
        SenderCheck* check = static_cast<SenderCheck*>(it->data);
        reject(check->invocation, "Agent released");
        check->invocation = nullptr;
        check->agent = nullptr;
    }
    g_list_free(agent->checks);
    // Runs while the agent is still whole, since the cancel callback is handed the agent and may
    // read from it.
    dropPending(agent, "Agent released");
    // An id of 0 means that the export failed, and there is nothing to withdraw.
    if (agent->registration_id == 0
        || !g_dbus_connection_unregister_object(agent->connection, agent->registration_id))
        log_debug(kTag, "could not unregister agent");
    g_free(agent->path);
    g_free(agent);
}

// Like the other setters that assert their callback, this one can replace a callback but not
// remove it. Until it is set, requests of this kind are refused.
void vble_agent_set_request_authorization_cb(vble_agent* agent, AgentRequestAuthorizationCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->request_authorization_callback = callback;
}

void vble_agent_set_request_passkey_cb(vble_agent* agent, AgentRequestPasskeyCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->request_passkey_callback = callback;
}

void vble_agent_set_request_confirmation_cb(vble_agent* agent, AgentRequestConfirmationCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->request_confirmation_callback = callback;
}

void vble_agent_set_request_pincode_cb(vble_agent* agent, AgentRequestPinCodeCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->request_pincode_callback = callback;
}

void vble_agent_set_authorize_service_cb(vble_agent* agent, AgentAuthorizeServiceCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->authorize_service_callback = callback;
}

void vble_agent_set_display_cb(vble_agent* agent, AgentDisplayCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->display_callback = callback;
}

void vble_agent_set_cancel_cb(vble_agent* agent, AgentCancelCallback callback)
{
    g_assert(agent != NULL);
    g_assert(callback != NULL);
    agent->cancel_callback = callback;
}

// NULL is allowed here, unlike for the request callbacks, and turns the notification off. An
// outcome that arrived earlier is not repeated.
void vble_agent_set_registered_cb(vble_agent* agent, AgentRegisteredCallback callback)
{
    g_assert(agent != NULL);
    agent->registered_callback = callback;
}

AgentRegistration vble_agent_get_registration(const vble_agent* agent)
{
    g_assert(agent != NULL);
    return agent->registration;
}

void vble_agent_set_user_data(vble_agent* agent, void* user_data)
{
    g_assert(agent != NULL);
    agent->user_data = user_data;
}

void* vble_agent_get_user_data(const vble_agent* agent)
{
    g_assert(agent != NULL);
    return agent->user_data;
}

const char* vble_agent_get_path(const vble_agent* agent)
{
    g_assert(agent != NULL);
    return agent->path;
}

// Gives NULL for a value outside the table, so the index below stays in range. The string is
// static and not to be freed.
const char* vble_agent_get_capability_name(int capability)
{
    if (capability < DISPLAY_ONLY || capability > KEYBOARD_DISPLAY)
        return nullptr;
    return kCapabilities[capability];
}

AgentRequest vble_agent_get_pending(const vble_agent* agent)
{
    g_assert(agent != NULL);
    return agent->pending ? agent->pending_kind : AGENT_REQUEST_NONE;
}

namespace {

// Shared end of the three calls below. It returns FALSE when nothing waits, for instance after
// BlueZ has cancelled. The slot is emptied before the answer goes out, so a second call cannot
// reach the used invocation.
gboolean finish(vble_agent* agent, AgentAnswer verdict, guint32 passkey)
{
    g_assert(agent != NULL);
    if (!agent->pending)
        return FALSE;
    GDBusMethodInvocation* invocation = agent->pending;
    const AgentRequest kind = agent->pending_kind;
    agent->pending = nullptr;
    agent->pending_kind = AGENT_REQUEST_NONE;
    answer(invocation, kind, verdict, passkey);
    return TRUE;
}

} // namespace

gboolean vble_agent_accept(vble_agent* agent)
{
    g_assert(agent != NULL);
    // Consent alone is no answer to a passkey request, which needs the number. The request stays
    // parked for vble_agent_supply_passkey or vble_agent_reject.
    if (agent->pending_kind == AGENT_REQUEST_PASSKEY)
        return FALSE;
    return finish(agent, AGENT_ANSWER_ACCEPT, 0);
}

// Works for every kind of request, passkeys included; answer() picks the refusal text from the
// kind.
gboolean vble_agent_reject(vble_agent* agent)
{
    return finish(agent, AGENT_ANSWER_REJECT, 0);
}

// TRUE means that the request was settled, not that the number was taken: 1000000 is answered with
// a rejection and still gives TRUE. A waiting request of another kind is left untouched.
gboolean vble_agent_supply_passkey(vble_agent* agent, guint32 passkey)
{
    g_assert(agent != NULL);
    if (agent->pending_kind != AGENT_REQUEST_PASSKEY)
        return FALSE;
    return finish(agent, AGENT_ANSWER_ACCEPT, passkey);
}
