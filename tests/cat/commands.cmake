# CAT server: the command table, parser and framing over a pseudo-terminal.
kr_add_test(NAME tst_civcommands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_civcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civpeer.h ${CMAKE_CURRENT_LIST_DIR}/civrecorder.h ${CMAKE_CURRENT_LIST_DIR}/civstorestate.h LIBS kr_cat
    LABELS concurrency)
