#!/usr/bin/python3
"""Seeds the mocked BlueZ and NetworkManager on the private system bus that
scripts/run.sh starts, then keeps the Bluetooth devices alive: their RSSI
moves by 1 dB every second, so a running discovery keeps reporting them.

Runs with Debian's python3 and python3-dbus; the bus is the one named by
DBUS_SYSTEM_BUS_ADDRESS. Prints "seeded" once everything is in place.
"""
import sys
import time

import dbus

BLUEZ = 'org.bluez'
NM = 'org.freedesktop.NetworkManager'
MOCK = 'org.freedesktop.DBus.Mock'
DEVICE1 = 'org.bluez.Device1'
ADAPTER1 = 'org.bluez.Adapter1'

# NetworkManager's 802.11 security flags.
SEC_NONE = 0x0
SEC_WPA2_PSK = 0x8 | 0x80 | 0x100  # pairwise CCMP, group CCMP, PSK key management

# address, name, RSSI (dBm), what the mock makes of it
DEVICES = [
    ('00:1A:7D:DA:71:01', 'Paired Headset', -52, 'paired'),
    ('00:1A:7D:DA:71:02', 'Connected Keyer', -58, 'connected'),
    ('00:1A:7D:DA:71:03', 'Far Beacon', -83, ''),
    ('00:1A:7D:DA:71:04', '<b>Bold</b> Tag', -64, ''),
]

# name of the object, SSID, BSSID, frequency (MHz), strength (%), security
ACCESS_POINTS = [
    ('ap_wpa2', 'ShackNet', '02:00:00:00:01:01', 2437, 82, SEC_WPA2_PSK),
    ('ap_open', 'FieldDay Open', '02:00:00:00:01:02', 2412, 64, SEC_NONE),
    ('ap_hidden', '', '02:00:00:00:01:03', 5180, 47, SEC_WPA2_PSK),
    ('ap_odd', 'Club "Net"; 5G', '02:00:00:00:01:04', 5240, 55, SEC_WPA2_PSK),
]


def wait_for_names(bus, names, deadline_s=60):
    end = time.monotonic() + deadline_s
    dbus_iface = dbus.Interface(bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus'),
                                'org.freedesktop.DBus')
    while time.monotonic() < end:
        if all(dbus_iface.NameHasOwner(n) for n in names):
            return True
        time.sleep(0.1)
    return False


def seed_bluez(bus):
    mock = dbus.Interface(bus.get_object(BLUEZ, '/'), 'org.bluez.Mock')
    adapter = mock.AddAdapter('hci0', 'KR570')
    # The template's StartDiscovery needs the filter property that only
    # SetDiscoveryFilter creates.
    dbus.Interface(bus.get_object(BLUEZ, adapter), ADAPTER1).SetDiscoveryFilter(
        dbus.Dictionary({}, signature='sv'))
    # The radio's module starts switched off.
    dbus.Interface(bus.get_object(BLUEZ, adapter), MOCK).UpdateProperties(
        ADAPTER1, {'Powered': dbus.Boolean(False)})
    paths = []
    for address, name, rssi, kind in DEVICES:
        path = mock.AddDevice('hci0', address, name)
        dbus.Interface(bus.get_object(BLUEZ, path), MOCK).UpdateProperties(
            DEVICE1, {'RSSI': dbus.Int16(rssi)})
        if kind == 'paired':
            mock.PairDevice('hci0', address, dbus.Int32(5898764))
        elif kind == 'connected':
            # Through Device1.Connect, so the mock also lets it disconnect;
            # the template only signals the change, so the property is set
            # too for whoever lists the objects later.
            dbus.Interface(bus.get_object(BLUEZ, path), DEVICE1).Connect()
            dbus.Interface(bus.get_object(BLUEZ, path), MOCK).UpdateProperties(
                DEVICE1, {'Connected': dbus.Boolean(True)})
        paths.append((path, rssi))
    return paths


def seed_networkmanager(bus):
    mock = dbus.Interface(bus.get_object(NM, '/org/freedesktop'), MOCK)
    wlan = mock.AddWiFiDevice('wlan0', 'wlan0', dbus.Int32(30))  # 30: disconnected
    # NetworkManager's device has the access point in use ("/": none); the
    # template lacks it. The nmcli stand-in moves it with SetProperty.
    dbus.Interface(bus.get_object(NM, wlan), MOCK).AddProperty(
        'org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint', dbus.ObjectPath('/'))
    for obj, ssid, bssid, freq, strength, sec in ACCESS_POINTS:
        ap = mock.AddAccessPoint(wlan, obj, ssid, bssid, dbus.UInt32(2), dbus.UInt32(freq),
                                 dbus.UInt32(54000), dbus.Byte(strength), dbus.UInt32(sec))
        if sec != SEC_NONE:
            # The mock copies the flags into both WPA and RSN; these networks
            # offer WPA2 (RSN) only.
            mock.SetProperty(ap, 'org.freedesktop.NetworkManager.AccessPoint', 'WpaFlags',
                             dbus.UInt32(0))


def main():
    bus = dbus.SystemBus()
    if not wait_for_names(bus, [BLUEZ, NM]):
        print('mockseed: the mocked BlueZ and NetworkManager did not appear', file=sys.stderr)
        return 1
    devices = seed_bluez(bus)
    seed_networkmanager(bus)
    print('seeded', flush=True)
    step = 0
    while True:
        time.sleep(1.0)
        step += 1
        delta = 1 if step % 2 else 0
        for path, rssi in devices:
            try:
                dbus.Interface(bus.get_object(BLUEZ, path), MOCK).UpdateProperties(
                    DEVICE1, {'RSSI': dbus.Int16(rssi + delta)})
            except dbus.exceptions.DBusException:
                pass  # the program removed the device: nothing to move


if __name__ == '__main__':
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(0)
