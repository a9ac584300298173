# The voice call's message ends with the window's thread held, against the
# simulated board.
kr_add_test(NAME tst_voicecallheld_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_voicecallheld_sim.cpp mainwidgettest.h LIBS kr_kr570
            kr_audiofixture Qt5::Network GUI TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_voicecallheld_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_voicecallheld_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_voicecallheld_sim kr_basebandsim asound_module_pcm_krsim)
