# Ends the older program reaches with the window's thread held (the voice
# message's end, the tuner's start bit), against the simulated older board.
kr_add_test(NAME tst_kr530heldends_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530heldends_sim.cpp LIBS kr_kr530 kr_audiofixture Qt5::Network
            Qt5::Sql GUI TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_kr530heldends_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530heldends_sim kr_basebandsim asound_module_pcm_krsim)
