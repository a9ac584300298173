#!/usr/bin/python3
"""Makes a mocked BlueZ (python3-dbusmock's "bluez5" template on the
sysroot's private system bus) follow the bluetoothctl stand-in:

    btmock.py Powered|Discoverable|Pairable on|off

sets that property of the first adapter the mock lists and signals the
change. Does nothing, with status 0, when no mocked BlueZ is reachable: a
real BlueZ (one without the mock's control interface) is never touched.
"""
import os
import sys

try:
    import dbus
except ImportError:
    sys.exit(0)

BLUEZ = 'org.bluez'
ADAPTER1 = 'org.bluez.Adapter1'
MOCK = 'org.freedesktop.DBus.Mock'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('Powered', 'Discoverable', 'Pairable') \
            or sys.argv[2] not in ('on', 'off'):
        print('usage: btmock.py Powered|Discoverable|Pairable on|off', file=sys.stderr)
        return 2
    address = os.environ.get('DBUS_SYSTEM_BUS_ADDRESS')
    root = os.environ.get('KR_SYSROOT')
    if not address and root:
        sock = os.path.join(root, 'var/run/dbus/system_bus_socket')
        address = 'unix:path=' + sock if os.path.exists(sock) else None
    if not address:
        return 0
    try:
        bus = dbus.bus.BusConnection(address)
        objects = dbus.Interface(bus.get_object(BLUEZ, '/'), OBJECT_MANAGER).GetManagedObjects()
        adapters = sorted(str(path) for path, ifaces in objects.items() if ADAPTER1 in ifaces)
        if not adapters:
            return 0
        dbus.Interface(bus.get_object(BLUEZ, adapters[0]), MOCK).UpdateProperties(
            ADAPTER1, {sys.argv[1]: dbus.Boolean(sys.argv[2] == 'on')})
    except dbus.exceptions.DBusException:
        return 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
