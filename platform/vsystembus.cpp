/*
 * Builds the bus address from the mapped socket path and puts it into the environment, and counts
 * the connects still out. The address is worked out on each call, so it follows the sysroot in
 * force; the count is atomic, as several threads may change it.
 */
#include "vsystembus.h"

#include "vpaths.h"

#include <QtGlobal>

#include <atomic>

namespace VSystemBus {

namespace {
std::atomic<int> g_connectsOut{0};
}

QString socketPath()
{
    return VPaths::map(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

QByteArray rootedAddress()
{
    // D-Bus addresses escape every byte outside [-0-9A-Za-z_/.\\*] as %XX.
    const QByteArray raw = socketPath().toLocal8Bit();
    QByteArray out = QByteArrayLiteral("unix:path=");
    for (char c : raw) {
        // Unsigned, so a byte such as 0xC3 is written as "%c3" and not as a negative number.
        const uchar u = static_cast<uchar>(c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
                           || u == '-' || u == '_' || u == '/' || u == '.' || u == '\\' || u == '*';
        if (plain) {
            out.append(c);
        } else {
            out.append('%');
            // Padded to two digits: a space gives "%20", a tab "%09".
            out.append(QByteArray::number(u, 16).rightJustified(2, '0'));
        }
    }
    return out;
}

QByteArray useRootedBusWhenUnset()
{
    static const char kVar[] = "DBUS_SYSTEM_BUS_ADDRESS";
    // A variable that is set but empty counts as unset and is replaced under a sysroot.
    if (!qEnvironmentVariableIsEmpty(kVar) || !VPaths::isRooted())
        return qgetenv(kVar);
    const QByteArray addr = rootedAddress();
    qputenv(kVar, addr);
    return addr;
}

void noteConnectStarted()
{
    ++g_connectsOut;
}

void noteConnectAnswered()
{
    // Must pair with one noteConnectStarted(), or the count stops telling whether a connect is
    // out.
    --g_connectsOut;
}

bool connectOutstanding()
{
    return g_connectsOut.load() > 0;
}

} // namespace VSystemBus
