# The window's key, knob and key-table events and what they start, over the
# simulated older board (the tuner cycle).
kr_add_test(NAME tst_kr530keys WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530keys.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI LABELS concurrency)
target_compile_definitions(tst_kr530keys PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530keys kr_basebandsim)
