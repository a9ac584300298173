// vble_adapter_find_all with one controller and 50 known devices on the
// mocked BlueZ (python3-dbusmock on a private bus): one synchronous
// GetManagedObjects, the controller's record with its four subscriptions and
// a record per device, then freeing them. Reports the median in ms.
#include "adapter.h"
#include "krtest.h"
#include "logger.h"
#include "mockbus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

GDBusConnection* g_conn = nullptr;

void BM_FindAll50Devices(benchmark::State& state)
{
    for (auto _ : state) {
        GPtrArray* all = vble_adapter_find_all(g_conn);
        if (all->len != 1) {
            state.SkipWithError("expected one adapter");
            break;
        }
        for (guint i = 0; i < all->len; ++i)
            vble_adapter_free(static_cast<vble_adapter*>(g_ptr_array_index(all, i)));
        g_ptr_array_free(all, TRUE);
        // Unsubscribing leaves idle work for the main context.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}
BENCHMARK(BM_FindAll50Devices)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    krtest::setUpSysroot();
    QCoreApplication app(argc, argv);
    log_set_level(LOG_INFO); // as the program runs the library
    krtest::MockBus bus;
    if (!bus.start(krtest::MockBus::BlueZ)) {
        std::fprintf(stderr, "mock bus: %s\n", qPrintable(bus.errorString()));
        return 1;
    }
    bus.addAdapter(QStringLiteral("hci0"), QStringLiteral("radio"));
    for (int i = 0; i < 50; ++i)
        bus.addDevice(QStringLiteral("hci0"), QStringLiteral("00:11:22:33:44:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper(),
                      QStringLiteral("Device %1").arg(i));
    GError* err = nullptr;
    g_conn = g_dbus_connection_new_for_address_sync(
        bus.address().toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (!g_conn) {
        std::fprintf(stderr, "connection: %s\n", err->message);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dbus_connection_close_sync(g_conn, nullptr, nullptr);
    g_object_unref(g_conn);
    bus.stop();
    return 0;
}
