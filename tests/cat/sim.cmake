# CAT server against the baseband-board simulator's serial bridges.
kr_add_test(NAME tst_civsim SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_civsim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civpeer.h ${CMAKE_CURRENT_LIST_DIR}/civlog.h ${CMAKE_CURRENT_LIST_DIR}/civrecorder.h
    LIBS kr_cat Qt5::Network LABELS concurrency)
target_include_directories(tst_civsim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_civsim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_civsim kr_basebandsim)
