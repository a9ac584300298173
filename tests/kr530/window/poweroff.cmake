# The older program's power key against the simulated older board: nothing
# keys after its release, and a failed power-off is told and lifts the
# refusal.
kr_add_test(NAME tst_kr530poweroff_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530poweroff_sim.cpp LIBS kr_kr530 kr_audiofixture Qt5::Network
            GUI TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_kr530poweroff_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530poweroff_sim kr_basebandsim)
