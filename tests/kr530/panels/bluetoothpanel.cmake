# The older Bluetooth panel (its profile and opener) with the older manager
# on the mocked BlueZ and the sysroot's stand-ins, opened from the system menu.
kr_add_test(NAME tst_kr530bluetoothpanel SOURCES tst_kr530bluetoothpanel.cpp LIBS kr_kr530_panels GUI TIMEOUT 300 LABELS concurrency)
target_include_directories(tst_kr530bluetoothpanel PRIVATE ${CMAKE_SOURCE_DIR}/tests/wireless)
