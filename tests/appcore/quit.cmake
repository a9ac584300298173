kr_add_test(NAME tst_quitreleasestransmit WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_quitreleasestransmit.cpp LIBS kr_appcore Qt5::Network SPLIT
            TIMEOUT 1200 LABELS concurrency)
target_compile_definitions(tst_quitreleasestransmit PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_quitreleasestransmit PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_quitreleasestransmit kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
