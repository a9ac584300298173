#include "btdiscoveryworker.h"

#include "privatesystembus.h"

#include <QDebug>

namespace {

const int kNoAdapter = -22;
const gint16 kRssiThreshold = -100;

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Runs the context for `ms` milliseconds, so late replies (cancelled ones
// included) are delivered and released here.
void runFor(GMainContext* context, GMainLoop* loop, guint ms)
{
    GSource* timeout = g_timeout_source_new(ms);
    g_source_set_callback(timeout, quitLoop, loop, nullptr);
    g_source_attach(timeout, context);
    g_main_loop_run(loop);
    g_source_destroy(timeout);
    g_source_unref(timeout);
}

} // namespace

BtDiscoveryWorker::BtDiscoveryWorker(QObject* parent, AdapterDiscoveryResultCallback resultCallback,
                                     AdapterDiscoveryStateChangeCallback stateCallback)
    : QObject(parent), m_resultCallback(resultCallback), m_stateCallback(stateCallback)
{
    qDebug() << this << "created.";
}

BtDiscoveryWorker::~BtDiscoveryWorker() { qDebug() << this << "destroyed."; }

void BtDiscoveryWorker::slot_doWorkDiscovering(quint32 tmo)
{
    int r = kNoAdapter;
    // Everything of this run (replies, signals, the timeout) is dispatched
    // by this thread's own context; the GUI thread keeps the default one.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = vnOpenPrivateSystemBus();
    vble_adapter* adapter = connection ? vble_adapter_get_default(connection) : nullptr;
    if (adapter) {
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        if (m_resultCallback)
            vble_adapter_set_discovery_cb(adapter, m_resultCallback);
        if (m_stateCallback)
            vble_adapter_set_discovery_state_cb(adapter, m_stateCallback);
        vble_adapter_set_discovery_filter(adapter, kRssiThreshold, nullptr, nullptr);
        vble_adapter_start_discovery(adapter);
        runFor(context, loop, tmo * 1000u);
        vble_adapter_stop_discovery(adapter);
        // The stop request's reply finds the adapter's calls cancelled.
        vble_adapter_free(adapter);
        runFor(context, loop, 1000);
        g_main_loop_unref(loop);
        r = 0;
    }
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    qDebug() << this << "discovering finished," << r;
    emit sig_finished(r);
}
