# Both programs against the simulated board: the clock's work keeps the order
# asked over CI-V and finishes before the program ends.
kr_add_test(NAME tst_clockorder_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_clockorder_sim.cpp LIBS kr_appcore Qt5::Network SPLIT
            TIMEOUT 900 LABELS concurrency)
target_compile_definitions(tst_clockorder_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_clockorder_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_clockorder_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
