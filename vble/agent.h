#pragma once

#include "vbletypes.h"

// The pairing agent BlueZ asks for PIN codes, passkeys, confirmations and
// authorisations ("org.bluez.Agent1"), registered as the default agent.
//
// The agent decides nothing by itself: every request goes to its owner's
// callback, and without a callback, or when the owner refuses, BlueZ gets
// "org.bluez.Error.Rejected". An owner that must ask the operator answers
// AGENT_ANSWER_LATER and settles the request afterwards with
// vble_agent_accept(), vble_agent_reject() or vble_agent_supply_passkey(),
// on the thread that runs the agent's main context. One request waits at a
// time; Cancel, Release and vble_agent_free() reject it. Calls are taken only
// from the bus name that owns "org.bluez" at the time of the call; any other
// sender gets "org.bluez.Error.Rejected" and changes nothing.
typedef struct vble_agent vble_agent;

typedef enum {
    DISPLAY_ONLY = 0,
    DISPLAY_YES_NO = 1,
    KEYBOARD_ONLY = 2,
    NO_INPUT_NO_OUTPUT = 3,
    KEYBOARD_DISPLAY = 4,
} IoCapability;

typedef enum {
    AGENT_ANSWER_REJECT = 0,
    AGENT_ANSWER_ACCEPT = 1,
    AGENT_ANSWER_LATER = 2,
} AgentAnswer;

typedef enum {
    AGENT_REQUEST_NONE = 0,
    AGENT_REQUEST_PINCODE,
    AGENT_REQUEST_PASSKEY,
    AGENT_REQUEST_CONFIRMATION,
    AGENT_REQUEST_AUTHORIZATION,
    AGENT_AUTHORIZE_SERVICE,
} AgentRequest;

// `device` is NULL when the path is not in the adapter's device cache.
typedef AgentAnswer (*AgentRequestAuthorizationCallback)(vble_agent* agent, VbleDevice* device);
// On AGENT_ANSWER_ACCEPT the callback has written the passkey (0..999999).
typedef AgentAnswer (*AgentRequestPasskeyCallback)(vble_agent* agent, VbleDevice* device, guint32* passkey);
typedef AgentAnswer (*AgentRequestConfirmationCallback)(vble_agent* agent, VbleDevice* device, guint32 passkey);
// `pincode` is the PIN the agent gives when the owner accepts.
typedef AgentAnswer (*AgentRequestPinCodeCallback)(vble_agent* agent, VbleDevice* device, const char* pincode);
typedef AgentAnswer (*AgentAuthorizeServiceCallback)(vble_agent* agent, VbleDevice* device, const char* uuid);
// A code the remote side shows or types: the PIN text, or the passkey as six digits.
typedef void (*AgentDisplayCallback)(vble_agent* agent, VbleDevice* device, const char* code);
// The waiting request ended without the owner (Cancel, Release, free).
typedef void (*AgentCancelCallback)(vble_agent* agent);

typedef enum {
    AGENT_REGISTERING = 0,     // RegisterAgent or RequestDefaultAgent still out
    AGENT_REGISTERED = 1,      // both answered with success
    AGENT_NOT_REGISTERED = 2,  // both answered, at least one with an error
} AgentRegistration;

// BlueZ answered the registration (both calls, whatever their outcome).
typedef void (*AgentRegisteredCallback)(vble_agent* agent, AgentRegistration result);

struct vble_agent
{
    char* path;
    int capability;
    GDBusConnection* connection; // the adapter's, borrowed
    Adapter* adapter;
    guint registration_id; // 0 when the object was not exported
    AgentRequestAuthorizationCallback request_authorization_callback;
    AgentRequestPasskeyCallback request_passkey_callback;
    AgentRequestConfirmationCallback request_confirmation_callback;
    AgentRequestPinCodeCallback request_pincode_callback;
    AgentAuthorizeServiceCallback authorize_service_callback;
    AgentDisplayCallback display_callback;
    AgentCancelCallback cancel_callback;
    void* user_data;
    GDBusMethodInvocation* pending; // the request waiting for its owner, owned
    AgentRequest pending_kind;
    AgentRegistration registration;
    AgentRegisteredCallback registered_callback;
    // Cancels the registration's calls and the sender checks still out when
    // the agent is freed, so a late answer reaches nothing.
    GCancellable* cancellable;
    GList* checks; // the calls waiting for the sender check, in arrival order
};

// Exports the agent at `path` and registers it as BlueZ's default agent
// without waiting: RegisterAgent is sent at once, RequestDefaultAgent when
// its answer came (each bounded by 25 s), both answers
// handled from the thread-default main context of the caller. Returned even
// when exporting failed; vble_agent_get_registration() tells how far
// registering got.
vble_agent* vble_agent_create(Adapter* adapter, const char* path, int capability);
// Rejects a waiting request and the calls still being checked, cancels a
// registration still out and withdraws the object; the agent stays
// registered with BlueZ until the process leaves the bus.
void vble_agent_free(vble_agent* agent);

void vble_agent_set_request_authorization_cb(vble_agent* agent, AgentRequestAuthorizationCallback callback);
void vble_agent_set_request_passkey_cb(vble_agent* agent, AgentRequestPasskeyCallback callback);
void vble_agent_set_request_confirmation_cb(vble_agent* agent, AgentRequestConfirmationCallback callback);
void vble_agent_set_request_pincode_cb(vble_agent* agent, AgentRequestPinCodeCallback callback);
void vble_agent_set_authorize_service_cb(vble_agent* agent, AgentAuthorizeServiceCallback callback);
void vble_agent_set_display_cb(vble_agent* agent, AgentDisplayCallback callback);
void vble_agent_set_cancel_cb(vble_agent* agent, AgentCancelCallback callback);
// Called once, when the registration's last answer came (never after free).
void vble_agent_set_registered_cb(vble_agent* agent, AgentRegisteredCallback callback);
void vble_agent_set_user_data(vble_agent* agent, void* user_data);
void* vble_agent_get_user_data(const vble_agent* agent);

const char* vble_agent_get_path(const vble_agent* agent);
// The capability's text as BlueZ knows it, or NULL for a value out of range.
const char* vble_agent_get_capability_name(int capability);
// The kind of the waiting request, AGENT_REQUEST_NONE when none waits.
AgentRequest vble_agent_get_pending(const vble_agent* agent);
AgentRegistration vble_agent_get_registration(const vble_agent* agent);

// Settle the waiting request. FALSE when none waits (or, for accept, when
// the request is a passkey that needs vble_agent_supply_passkey()).
gboolean vble_agent_accept(vble_agent* agent);
gboolean vble_agent_reject(vble_agent* agent);
gboolean vble_agent_supply_passkey(vble_agent* agent, guint32 passkey);

// Internal: the registration vble_agent_create() starts.
void vble_agentmanager_register_agent(vble_agent* agent);
