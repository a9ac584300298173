# The older model's Bluetooth manager against the mocked BlueZ and the
# sysroot's stand-ins. Not in the thread checker's label: when the bus goes
# away while the agent's RequestDefaultAgent call waits (busGoneBeforeDestruction),
# GDBus makes the call's error in its worker thread and hands it to the main
# context under GLib's own locks, which the checker does not see, so the
# agent's log line reading the error's message is reported as a race.
kr_add_test(NAME tst_vbluetoothkr530 SOURCES tst_vbluetoothkr530.cpp LIBS kr_vnnetwork TIMEOUT 240)
