# The library's local side: GATT server and LE advertisement, exported on the
# mocked bus and called by the test as BlueZ would.
kr_add_test(NAME tst_vbleapplication SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vbleapplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blebus.h ${CMAKE_CURRENT_LIST_DIR}/busclient.h LIBS kr_vble TIMEOUT 240)
kr_add_test(NAME tst_vbleadvertisement SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vbleadvertisement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blebus.h ${CMAKE_CURRENT_LIST_DIR}/busclient.h LIBS kr_vble TIMEOUT 240)
