# The voice recorder of both programs against the simulated board and audio
# devices, with a capture that stalls.
kr_add_test(NAME tst_voicerecorder_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_voicerecorder_sim.cpp
    LIBS kr_appcore kr_audio kr_audiofixture Qt5::Network TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_voicerecorder_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_voicerecorder_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_voicerecorder_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
