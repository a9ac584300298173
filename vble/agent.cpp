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
const char kRejected[] = "org.bluez.Error.Rejected";
const char kPinCode[] = "941";

const char* const kCapabilities[] = {"DisplayOnly", "DisplayYesNo", "KeyboardOnly", "NoInputNoOutput",
                                     "KeyboardDisplay"};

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

// Passkeys are six decimal digits.
const guint32 kMaxPasskey = 999999;

// The refusal text BlueZ passes on for each kind of request.
const char* refusalText(AgentRequest kind)
{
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
    g_dbus_method_invocation_return_dbus_error(invocation, kRejected, message);
}

// Answers a settled request: success carries the PIN or passkey its kind returns.
void answer(GDBusMethodInvocation* invocation, AgentRequest kind, AgentAnswer verdict, guint32 passkey)
{
    if (verdict != AGENT_ANSWER_ACCEPT) {
        reject(invocation, refusalText(kind));
        return;
    }
    switch (kind) {
    case AGENT_REQUEST_PINCODE:
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", kPinCode));
        break;
    case AGENT_REQUEST_PASSKEY:
        if (passkey > kMaxPasskey) {
            log_error(kTag, "passkey %u has more than six digits", passkey);
            reject(invocation, refusalText(kind));
            break;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", passkey));
        break;
    default:
        g_dbus_method_invocation_return_value(invocation, nullptr);
        break;
    }
}

// Keeps the invocation (the handler owns it until it is answered) until the
// owner settles it.
void defer(vble_agent* agent, GDBusMethodInvocation* invocation, AgentRequest kind)
{
    agent->pending = invocation;
    agent->pending_kind = kind;
}

// Drops the waiting request with a rejection; TRUE when one waited.
gboolean dropPending(vble_agent* agent, const char* message)
{
    if (!agent->pending)
        return FALSE;
    GDBusMethodInvocation* invocation = agent->pending;
    agent->pending = nullptr;
    agent->pending_kind = AGENT_REQUEST_NONE;
    reject(invocation, message);
    if (agent->cancel_callback)
        agent->cancel_callback(agent);
    return TRUE;
}

VbleDevice* lookUp(vble_agent* agent, const char* path)
{
    return agent->adapter ? vble_adapter_get_device_by_path(agent->adapter, path) : nullptr;
}

void enterBonding(VbleDevice* device)
{
    if (device)
        vble_device_set_bonding_state(device, BONDING);
}

// Hands a request to its callback and answers now or keeps it waiting.
void settle(vble_agent* agent, GDBusMethodInvocation* invocation, AgentRequest kind, AgentAnswer verdict,
            guint32 passkey)
{
    if (verdict == AGENT_ANSWER_LATER) {
        defer(agent, invocation, kind);
        return;
    }
    answer(invocation, kind, verdict, passkey);
}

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

// Whether `sender` (a unique name) is the current owner of BlueZ's name. Asked
// at each call, not remembered: BlueZ may have restarted since the last one.
bool fromBluez(GDBusConnection* connection, const gchar* sender)
{
    if (!sender)
        return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kBluez),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kVbleBlockingCallTimeoutMs, nullptr, &error);
    if (!reply) {
        log_info(kTag, "no owner of %s: %s", kBluez, error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const bool same = g_strcmp0(owner, sender) == 0;
    g_variant_unref(reply);
    return same;
}

void bluez_agent_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer user_data)
{
    vble_agent* agent = static_cast<vble_agent*>(user_data);
    const gchar* path = nullptr;

    // Only BlueZ pairs, cancels or releases: any other program on the bus
    // could otherwise answer or end the operator's pairing.
    if (!fromBluez(connection, sender)) {
        log_info(kTag, "%s from %s refused: not %s", method, sender ? sender : "an unnamed peer", kBluez);
        reject(invocation, "Not sent by BlueZ");
        return;
    }

    // A request while another waits for the operator is refused at once.
    const bool isRequest = g_str_equal(method, "RequestPinCode") || g_str_equal(method, "RequestPasskey")
                           || g_str_equal(method, "RequestConfirmation")
                           || g_str_equal(method, "RequestAuthorization") || g_str_equal(method, "AuthorizeService");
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
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_str_equal(method, "RequestPasskey")) {
        if (!typed(parameters, "(o)", method, invocation))
            return;
        g_variant_get(parameters, "(&o)", &path);
        VbleDevice* device = lookUp(agent, path);
        enterBonding(device);
        AgentAnswer verdict = AGENT_ANSWER_REJECT;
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

const GDBusInterfaceVTable kVTable = {bluez_agent_method_call, nullptr, nullptr, {nullptr}};

} // namespace

int vble_agentmanager_call_method(GDBusConnection* connection, const char* method, GVariant* parameters)
{
    g_assert(connection != NULL);
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(connection, kBluez, kBluezPath, kAgentManager, method, parameters,
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, kVbleBlockingCallTimeoutMs, nullptr,
                                                   &error);
    if (!result) {
        log_error(kTag, "AgentManager call failed '%s': %s", method, error ? error->message : "");
        g_clear_error(&error);
        return 1;
    }
    g_variant_unref(result);
    return 0;
}

void vble_agentmanager_register_agent(vble_agent* agent)
{
    g_assert(agent != NULL);
    const char* capability = vble_agent_get_capability_name(agent->capability);
    if (vble_agentmanager_call_method(agent->connection, "RegisterAgent",
                                      g_variant_new("(os)", agent->path, capability))
        != 0)
        log_debug(kTag, "failed to register agent");
    if (vble_agentmanager_call_method(agent->connection, "RequestDefaultAgent", g_variant_new("(o)", agent->path))
        != 0)
        log_debug(kTag, "failed to register agent as default agent");
}

vble_agent* vble_agent_create(Adapter* adapter, const char* path, int capability)
{
    g_assert(adapter != NULL);
    g_assert(path != NULL && g_variant_is_object_path(path));
    g_assert(capability >= DISPLAY_ONLY && capability <= KEYBOARD_DISPLAY);

    vble_agent* agent = g_new0(vble_agent, 1);
    agent->path = g_strdup(path);
    agent->capability = capability;
    agent->adapter = adapter;
    agent->connection = vble_adapter_get_dbus_connection(adapter);
    g_assert(agent->connection != NULL);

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
        g_dbus_node_info_unref(info);
    }

    vble_agentmanager_register_agent(agent);
    return agent;
}

void vble_agent_free(vble_agent* agent)
{
    g_assert(agent != NULL);
    dropPending(agent, "Agent released");
    if (agent->registration_id == 0
        || !g_dbus_connection_unregister_object(agent->connection, agent->registration_id))
        log_debug(kTag, "could not unregister agent");
    g_free(agent->path);
    g_free(agent);
}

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
    if (agent->pending_kind == AGENT_REQUEST_PASSKEY)
        return FALSE;
    return finish(agent, AGENT_ANSWER_ACCEPT, 0);
}

gboolean vble_agent_reject(vble_agent* agent)
{
    return finish(agent, AGENT_ANSWER_REJECT, 0);
}

gboolean vble_agent_supply_passkey(vble_agent* agent, guint32 passkey)
{
    g_assert(agent != NULL);
    if (agent->pending_kind != AGENT_REQUEST_PASSKEY)
        return FALSE;
    return finish(agent, AGENT_ANSWER_ACCEPT, passkey);
}
