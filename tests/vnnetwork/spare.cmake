# Library classes the program does not create: the "bluetoothctl info"
# parser against the sysroot's stand-in, the Qt Bluetooth manager on the
# mocked BlueZ, the spare workers.
kr_add_test(NAME tst_bluetoothinfo SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bluetoothinfo.cpp LIBS kr_vnnetwork
    LABELS concurrency)
kr_add_test(NAME tst_vblueaudio SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vblueaudio.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/workerloop.h LIBS kr_vnnetwork LABELS concurrency)
kr_add_test(NAME tst_bluetoothmgmt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bluetoothmgmt.cpp LIBS kr_vnnetwork TIMEOUT 240
    LABELS concurrency)
kr_add_test(NAME tst_vbtworker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vbtworker.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/workerloop.h LIBS kr_vnnetwork TIMEOUT 240 LABELS concurrency)
