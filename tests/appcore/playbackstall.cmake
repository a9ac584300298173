# The modem and the voice call of both programs against the simulated board
# and audio devices, with a playback device that stalls while they transmit.
kr_add_test(NAME tst_playbackstall_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_playbackstall_sim.cpp
    LIBS kr_appcore kr_audio kr_audiofixture Qt5::Network SPLIT TIMEOUT 1200 LABELS concurrency)
target_compile_definitions(tst_playbackstall_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_playbackstall_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_playbackstall_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
