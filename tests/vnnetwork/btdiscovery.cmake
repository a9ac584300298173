# The timed Bluetooth discovery worker against the mocked BlueZ.
kr_add_test(NAME tst_btdiscoveryworker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_btdiscoveryworker.cpp
    ${CMAKE_SOURCE_DIR}/tests/vble/blebus.h LIBS kr_vnnetwork TIMEOUT 240 LABELS concurrency)
