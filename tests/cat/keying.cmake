# Both programs against the simulated board: what keys the transmitter and
# what ends it, across the CAT port's silences and a restart.
kr_add_test(NAME tst_catkeying_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_catkeying_sim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civpeer.h LIBS Qt5::Network SPLIT TIMEOUT 900 LABELS concurrency)
target_include_directories(tst_catkeying_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_catkeying_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_catkeying_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim)
