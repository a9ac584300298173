# Library classes the program does not create: the connection keyfile
# reader on keyfiles laid in the sysroot, the idle Wi-Fi worker.
kr_add_test(NAME tst_wlaninfoex SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wlaninfoex.cpp LIBS kr_wireless
    LABELS concurrency)
kr_add_test(NAME tst_wifimonitor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wifimonitor.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/workerloop.h LIBS kr_wireless LABELS concurrency)
