# The built-in PTT's release over the older window's panels, and every
# request's end with the window's thread held, against the simulated older
# board.
kr_add_test(NAME tst_kr530ptt_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530ptt_sim.cpp LIBS kr_kr530 kr_audiofixture Qt5::Network Qt5::Sql GUI
            TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_kr530ptt_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530ptt_sim kr_basebandsim)
