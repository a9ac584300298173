kr_add_test(NAME tst_quitpeersheld_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_quitpeersheld_sim.cpp LIBS kr_appcore Qt5::DBus Qt5::Network
            TIMEOUT 900 LABELS concurrency)
target_compile_definitions(tst_quitpeersheld_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_quitpeersheld_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_quitpeersheld_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
