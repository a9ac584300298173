# CAT server: both ports, the silence time-out, the band-scope stream, the
# scope hand-over and the store used from other threads, and shut-down.
kr_add_test(NAME tst_civserver SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_civserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civpeer.h ${CMAKE_CURRENT_LIST_DIR}/civrecorder.h ${CMAKE_CURRENT_LIST_DIR}/civlog.h LIBS kr_cat
    LABELS concurrency)
