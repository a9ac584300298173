# The older model's Bluetooth manager against the mocked BlueZ and the
# sysroot's stand-ins.
kr_add_test(NAME tst_vbluetoothkr530 SOURCES tst_vbluetoothkr530.cpp LIBS kr_vnnetwork TIMEOUT 240 LABELS concurrency)
