// GLib's headers use "signals" as a name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include "adapter.h"
#include "agent.h"
#include "device.h"
#pragma pop_macro("signals")

#include "vbtworker.h"

#include "privatesystembus.h"

#include <QDebug>
#include <QThread>

namespace {

const char kAgentPath[] = "/org/bluez/VbleAgent";
const int kKeyboardDisplay = 4;
// In dBm; passed to the discovery filter.
const gint16 kRssiThreshold = -70;
// Counted in passes of kPassMs, like kListingEvery, so about ten seconds of discovery.
const quint16 kDiscoveryPasses = 10;
const quint16 kListingEvery = 10;
const quint16 kBusRetries = 1000;
const int kBusPauseSeconds = 60;
const guint kPassMs = 1000;

// Shared by every worker: one adapter and one agent for the process.
vble_adapter* mAdapter = nullptr;
vble_agent* mAgent = nullptr;

void discoveryStateChanged(Adapter* adapter, DiscoveryState state, const GError* error)
{
    qDebug() << "[DEBUG] VBLE: Discovery State Changed" << adapter << state << error;
}

void discoveryResultChanged(Adapter* adapter, VbleDevice* device)
{
    qDebug() << "[DEBUG] VBLE: Discovery Result Changed" << adapter << device;
}

void powerStateChanged(Adapter* adapter, gboolean state)
{
    qDebug() << "[DEBUG] VBLE: Power State Changed" << adapter << state;
}

void remoteCentralConnectionStateChanged(Adapter* adapter, VbleDevice* device)
{
    qDebug() << "[DEBUG] VBLE: Remote Central Connection State Changed" << adapter << device;
}

// No operator stands behind a worker: pairing requests are refused.
AgentAnswer requestAuthorization(vble_agent*, VbleDevice* device)
{
    qDebug() << "[DEBUG] VBLE: Request Authorization" << device;
    // Rejected on the spot, so no request is left waiting for an answer.
    return AGENT_ANSWER_REJECT;
}

AgentAnswer requestPassKey(vble_agent*, VbleDevice* device, guint32*)
{
    qDebug() << "[DEBUG] VBLE: Request Pass Key" << device;
    return AGENT_ANSWER_REJECT;
}

// For owners that follow a device; the worker installs none of them.
[[maybe_unused]] void connectionStateChanged(VbleDevice* device, ConnectionState state, const GError* error)
{
    qDebug() << "[DEBUG] VBLE: Connection state changed" << device << state << error;
}

[[maybe_unused]] void servicesResolved(VbleDevice* device)
{
    qDebug() << "[DEBUG] VBLE: Services resolved" << device;
}

[[maybe_unused]] void bondingStateChanged(VbleDevice* device, BondingState newState, BondingState oldState,
                                          const GError* error)
{
    qDebug() << "[DEBUG] VBLE: Bonding state changed" << device << newState << oldState << error;
}

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// One pass's rest: the worker's context delivers replies and signals
// meanwhile.
void runFor(GMainContext* context, guint ms)
{
    // The loop must run on the same context the timeout is attached to, or nothing would end it.
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GSource* timeout = g_timeout_source_new(ms);
    g_source_set_callback(timeout, quitLoop, loop, nullptr);
    // Attached by hand because g_timeout_add() would use GLib's default context, which this loop
    // doesn't run.
    g_source_attach(timeout, context);
    g_main_loop_run(loop);
    // The source has already removed itself by returning G_SOURCE_REMOVE; destroying it again is
    // harmless. The unref drops the reference from its creation.
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_main_loop_unref(loop);
}

void setUpAdapter(vble_adapter* adapter)
{
    // Callbacks go in before power and discovery are touched, so the changes caused below are
    // reported too.
    vble_adapter_set_discovery_cb(adapter, discoveryResultChanged);
    vble_adapter_set_discovery_state_cb(adapter, discoveryStateChanged);
    vble_adapter_set_powered_state_cb(adapter, powerStateChanged);
    vble_adapter_set_remote_central_cb(adapter, remoteCentralConnectionStateChanged);
    vble_adapter_set_discovery_filter(adapter, kRssiThreshold, nullptr, nullptr);
    // Powered on only when off. This function may run again on the same adapter, when creating the
    // agent failed in an earlier pass.
    if (!vble_adapter_get_powered_state(adapter))
        vble_adapter_power_on(adapter);
    vble_adapter_start_discovery(adapter);
}

} // namespace

VBtWorker::VBtWorker(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Bluetooth worker thread"));
}

// Asks Qt for the default local adapter on each call; independent of mAdapter and of whether
// start() is running.
QBluetoothAddress VBtWorker::localDeviceAddress() const { return QBluetoothLocalDevice().address(); }

// Occupies the calling thread until stop() sets the flag. Each pass does one step of a small state
// machine, then rests in runFor(): stage 0 obtains bus, adapter and agent, stage 1 starts
// discovery or lists devices, stage 2 counts discovery down. Leaving the loop frees everything in
// this same thread.
void VBtWorker::start()
{
    qDebug() << "[DEBUG]" << this << "," << QThread::currentThreadId() << "created";
    GMainContext* context = g_main_context_new();
    // Makes this context the thread's default before the bus is opened, since GDBus delivers
    // signals and replies to the context that was default when they were asked for.
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = nullptr;
    quint16 retries = 0;
    // Stage 0 is left only once the agent exists; whatever is missing is tried again in the next
    // pass, keeping what was already obtained.
    int stage = 0;
    while (!m_stop.load()) {
        if (stage == 0) {
            if (!connection) {
                connection = vnOpenPrivateSystemBus();
                // Counts attempts and wraps: the 1000th turns 999 into 0, which triggers the long
                // pause. A connection opened by that very attempt is kept and used after it.
                retries = quint16((retries + 1) % kBusRetries);
                if (retries == 0) {
                    qDebug() << "[ERR] Can't get DBus connection (retry more than 1000 times), wait 5 minutes";
                    // Read against the stop flag every second.
                    for (int s = 0; s < kBusPauseSeconds && !m_stop.load(); ++s)
                        runFor(context, kPassMs);
                    // Skips the usual rest and goes back to the loop condition, as the pause may
                    // have been cut short by the stop flag.
                    continue;
                }
            }
            if (connection) {
                if (!mAdapter)
                    mAdapter = vble_adapter_get_default(connection);
                if (mAdapter) {
                    setUpAdapter(mAdapter);
                    if (!mAgent)
                        mAgent = vble_agent_create(mAdapter, kAgentPath, kKeyboardDisplay);
                    if (mAgent) {
                        vble_agent_set_request_authorization_cb(mAgent, requestAuthorization);
                        vble_agent_set_request_passkey_cb(mAgent, requestPassKey);
                        // Set before stage 1 is entered, which reads a non-zero value as discovery
                        // still to be done.
                        m_discoveryCountdown = kDiscoveryPasses;
                        qDebug() << "[OK] Bluetooth is ready" << connection << mAdapter << mAgent;
                        stage = 1;
                    }
                }
            }
        } else if (stage == 1) {
            // After setup the countdown is 10, so this pass starts discovery. When stage 2 returns
            // here it is 0, and later passes only list devices.
            if (m_discoveryCountdown != 0 && mAdapter) {
                qDebug() << "[DEBUG] VBLE: Start Discovery";
                vble_adapter_start_discovery(mAdapter);
                stage = 2;
            } else if (m_discoveryCountdown == 0) {
                if (m_listingCounter == 0 && mAdapter) {
                    // An empty GList is a null pointer, so no devices means no log line.
                    GList* devices = vble_adapter_get_devices(mAdapter);
                    if (devices) {
                        qDebug() << "[DEBUG] Found devices :" << g_list_length(devices) << ", Discovery state :"
                                 << vble_adapter_get_discovery_state_name(mAdapter);
                        // Frees the list cells only; the device records are not touched.
                        g_list_free(devices);
                    }
                }
                // Advances whether or not anything was listed: the listing comes at 0, then again
                // after ten passes.
                m_listingCounter = quint16((m_listingCounter + 1) % kListingEvery);
            }
        } else {
            // Ten passes take the countdown from 10 to 0; the eleventh stops discovery and goes
            // back to stage 1.
            if (m_discoveryCountdown != 0) {
                --m_discoveryCountdown;
            } else {
                qDebug() << "[DEBUG] VBLE: Stop Discovery";
                if (mAdapter)
                    vble_adapter_stop_discovery(mAdapter);
                stage = 1;
            }
        }
        // Besides pacing the loop, this is where the context gets dispatched; without it no
        // callback would be delivered. It also bounds how soon a stop is noticed.
        runFor(context, kPassMs);
    }
    // The adapter first, then the agent, while the connection is still open.
    if (mAdapter) {
        vble_adapter_free(mAdapter);
        // The pointer outlives this call, so it is cleared; a later start() in the process then
        // looks up a new adapter.
        mAdapter = nullptr;
    }
    if (mAgent) {
        vble_agent_free(mAgent);
        mAgent = nullptr;
    }
    if (connection) {
        // Waits until the connection is closed; a failure is ignored, as the reference is dropped
        // either way.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    // Dispatches what the teardown left ready, without blocking, while the context still exists.
    while (g_main_context_iteration(context, FALSE)) {
    }
    // Must match the push above, in the same thread, and come before the last unref.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    qDebug() << "[DEBUG]" << this << "," << QThread::currentThreadId() << "exited";
}

// Only sets the flag; start() sees it at its next check and cleans up itself. Call it directly
// from another thread, since a queued call would wait for the thread start() occupies. start()
// doesn't clear the flag, so a stop set beforehand makes it go straight to the teardown.
void VBtWorker::stop() { m_stop.store(true); }

// This slot and those below only log what Qt's Bluetooth classes report; none touches the stages
// or counters of start().
void VBtWorker::deviceDiscovered(QBluetoothDeviceInfo info)
{
    qDebug() << "[DEBUG] Bluetooth DeviceAgent device discoverd" << info.address().toString() << info.name()
             << info.rssi();
}

void VBtWorker::deviceUpdated(QBluetoothDeviceInfo info, QBluetoothDeviceInfo::Fields updatedFields)
{
    qDebug() << "[DEBUG] Bluetooth DeviceAgent device updated" << info.address().toString() << updatedFields;
}

void VBtWorker::finished() { qDebug() << "[DEBUG] Bluetooth DeviceAgent finished"; }

void VBtWorker::error(QBluetoothDeviceDiscoveryAgent::Error error)
{
    qDebug() << "[DEBUG] Bluetooth DeviceAgent error" << error;
}

void VBtWorker::canceled() { qDebug() << "[DEBUG] Bluetooth DeviceAgent canceled"; }

void VBtWorker::hostModeStateChanged(QBluetoothLocalDevice::HostMode state)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice host mode state changed" << state;
}

void VBtWorker::deviceConnected(QBluetoothAddress address)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice device connected" << address.toString();
}

void VBtWorker::deviceDisconnected(QBluetoothAddress address)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice device disconnect" << address.toString();
}

void VBtWorker::pairingFinished(QBluetoothAddress address, QBluetoothLocalDevice::Pairing pairing)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice pairing finished" << address.toString() << pairing;
}

void VBtWorker::pairingDisplayPinCode(QBluetoothAddress address, QString pin)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice pairing display pin code" << address.toString() << pin;
}

// Logged only; no confirmation is sent back from here.
void VBtWorker::pairingDisplayConfirmation(QBluetoothAddress address, QString pin)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice pairing display confirmation" << address.toString() << pin;
}

void VBtWorker::localDeviceError(QBluetoothLocalDevice::Error error)
{
    qDebug() << "[DEBUG] Bluetooth LocalDevice local device error" << error;
}
