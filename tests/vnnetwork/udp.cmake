# The remote-server protocol's UDP classes, on loopback only.
kr_add_test(NAME tst_vnudpbase SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vnudpbase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udppeer.h LIBS kr_vnnetwork LABELS concurrency)
kr_add_test(NAME tst_vradioudp SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vradioudp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udppeer.h LIBS kr_vnnetwork)
