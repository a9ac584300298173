# What a key, the microphone or CAT does while a transmission is kept, keys
# through the simulated older board's input devices (the worker's thread keys
# the PTT): one entry for the keys, one for the other ways in.
kr_add_test(NAME tst_kr530keptkeys_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530keptkeys_sim.cpp LIBS kr_kr530 Qt5::Network GUI
            SPLIT TIMEOUT 900 LABELS concurrency)
target_compile_definitions(tst_kr530keptkeys_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530keptkeys_sim kr_basebandsim)
