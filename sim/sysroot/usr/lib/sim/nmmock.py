#!/usr/bin/python3
"""Makes a mocked NetworkManager (python3-dbusmock's "networkmanager"
template on the sysroot's private system bus) follow the nmcli stand-in.

    nmmock.py connect NAME   the Wi-Fi device's one active connection becomes
                             the network NAME (status 10 and an nmcli-like
                             message when no access point has that name)
    nmmock.py connect NAME hidden
                             the same, but an access point without an SSID
                             (a hidden network) answers to NAME when none
                             shows that name: NetworkManager's probe
    nmmock.py disconnect     the Wi-Fi devices' active connections are dropped
    nmmock.py down NAME      the active connection named NAME is dropped
                             (status 10 and an nmcli-like message when none
                             is)

Connecting and dropping also set the Wi-Fi device's ActiveAccessPoint, where
the device has that property (the template lacks it; the seeding adds it).

Does nothing, with status 0, when no mocked NetworkManager is reachable: a
real NetworkManager (one without the mock's control interface) is never
touched.
"""
import os
import sys
import uuid

try:
    import dbus
except ImportError:
    sys.exit(0)

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
DEVICE = NM + '.Device'
WIRELESS = NM + '.Device.Wireless'
ACCESS_POINT = NM + '.AccessPoint'
ACTIVE = NM + '.Connection.Active'
SETTINGS_PATH = NM_PATH + '/Settings'
MOCK = 'org.freedesktop.DBus.Mock'
PROPS = 'org.freedesktop.DBus.Properties'


def bus_address():
    address = os.environ.get('DBUS_SYSTEM_BUS_ADDRESS')
    if address:
        return address
    root = os.environ.get('KR_SYSROOT')
    if not root:
        return None
    sock = os.path.join(root, 'var/run/dbus/system_bus_socket')
    return 'unix:path=' + sock if os.path.exists(sock) else None


def prop(bus, path, iface, name):
    return dbus.Interface(bus.get_object(NM, path), PROPS).Get(iface, name)


def wifi_devices(bus):
    manager = dbus.Interface(bus.get_object(NM, NM_PATH), NM)
    return [d for d in manager.GetDevices() if int(prop(bus, d, DEVICE, 'DeviceType')) == 2]


def set_active_ap(bus, mock, device, ap):
    """The device's ActiveAccessPoint, through the template's SetProperty
    (its UpdateProperties fails on object paths); nothing without it."""
    try:
        prop(bus, device, WIRELESS, 'ActiveAccessPoint')
    except dbus.DBusException:
        return
    mock.SetProperty(device, WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath(ap, variant_level=1))


def drop_active(bus, mock, device, name=None):
    """Drops the device's active connections (only the one with that Id when
    a name is given); True when one was dropped."""
    dropped = False
    for active in prop(bus, NM_PATH, NM, 'ActiveConnections'):
        if device not in [str(d) for d in prop(bus, active, ACTIVE, 'Devices')]:
            continue
        if name is not None and str(prop(bus, active, ACTIVE, 'Id')) != name:
            continue
        mock.RemoveActiveConnection(device, active)
        set_active_ap(bus, mock, device, '/')
        dropped = True
    return dropped


def down(bus, mock, name):
    dropped = False
    for device in wifi_devices(bus):
        dropped = drop_active(bus, mock, device, name) or dropped
    if dropped:
        return 0
    print(f"Error: '{name}' is not an active connection.", file=sys.stderr)
    return 10


def find_access_point(bus, name, probe):
    """(device, access point) of the network NAME; with `probe` a hidden one
    (no SSID) answers when no access point shows the name. (None, None) when
    there is none."""
    hidden = (None, None)
    for device in wifi_devices(bus):
        wireless = dbus.Interface(bus.get_object(NM, device), WIRELESS)
        for ap in wireless.GetAllAccessPoints():
            ssid = bytes(prop(bus, ap, ACCESS_POINT, 'Ssid'))
            if ssid.decode('utf-8', 'replace') == name:
                return device, ap
            if probe and not ssid and hidden[0] is None:
                hidden = (device, ap)
    return hidden


def connect(bus, mock, name, probe=False):
    device, ap = find_access_point(bus, name, probe)
    if device is not None:
        drop_active(bus, mock, device)
        settings = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), NM + '.Settings')
        conn = settings.AddConnection({
            'connection': {'id': name, 'type': '802-11-wireless', 'uuid': str(uuid.uuid4())},
            '802-11-wireless': {'ssid': dbus.ByteArray(name.encode('utf-8'))},
        })
        mock.AddActiveConnection([device], conn, ap, 'kr' + uuid.uuid4().hex, dbus.UInt32(2))
        set_active_ap(bus, mock, device, str(ap))
        return 0
    print(f"Error: No network with SSID '{name}' found.", file=sys.stderr)
    return 10


def main(argv):
    address = bus_address()
    if not address:
        return 0
    try:
        bus = dbus.bus.BusConnection(address)
        if not bus.name_has_owner(NM):
            return 0
        root = bus.get_object(NM, '/org/freedesktop')
        if MOCK not in dbus.Interface(root, 'org.freedesktop.DBus.Introspectable').Introspect():
            return 0
        mock = dbus.Interface(root, MOCK)
        if len(argv) == 3 and argv[1] == 'connect':
            return connect(bus, mock, argv[2])
        if len(argv) == 4 and argv[1] == 'connect' and argv[3] == 'hidden':
            return connect(bus, mock, argv[2], probe=True)
        if len(argv) == 3 and argv[1] == 'down':
            return down(bus, mock, argv[2])
        if len(argv) == 2 and argv[1] == 'disconnect':
            for device in wifi_devices(bus):
                drop_active(bus, mock, device)
            return 0
    except dbus.DBusException as e:
        print(f'nmmock: {e}', file=sys.stderr)
        return 0
    print('usage: nmmock.py connect NAME [hidden] | disconnect | down NAME', file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
