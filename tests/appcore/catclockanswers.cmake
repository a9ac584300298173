# Both programs against the simulated board: a CAT date, time or UTC offset is
# answered FB only when the clock takes it.
kr_add_test(NAME tst_catclockanswers_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_catclockanswers_sim.cpp LIBS kr_appcore Qt5::Network
            TIMEOUT 900 LABELS concurrency)
target_compile_definitions(tst_catclockanswers_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_catclockanswers_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_catclockanswers_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
