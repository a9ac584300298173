# CAT server answering as the KR530 (echo, eight-digit frequencies, the older
# tables and scales) on the older store, with its loop in a thread.
kr_add_test(NAME tst_civkr530 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_civkr530.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civpeer.h ${CMAKE_CURRENT_LIST_DIR}/civrecorder.h
    ${CMAKE_CURRENT_LIST_DIR}/civlog.h ${CMAKE_CURRENT_LIST_DIR}/civstorestate.h LIBS kr_cat Qt5::Sql
    LABELS concurrency)
