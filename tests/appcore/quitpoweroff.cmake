# Both programs against the simulated board: a quit ends a hung power-off
# command within its bound.
kr_add_test(NAME tst_quitpoweroff_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_quitpoweroff_sim.cpp LIBS kr_appcore Qt5::Network SPLIT TIMEOUT 900
            LABELS concurrency)
target_compile_definitions(tst_quitpoweroff_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_quitpoweroff_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_quitpoweroff_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
