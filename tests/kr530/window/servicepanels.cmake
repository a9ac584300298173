# The window's openers of the SWR sweep and the calibration dialog, on the
# simulated older board.
kr_add_test(NAME tst_kr530servicepanels WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530servicepanels.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI
            LABELS concurrency)
target_compile_definitions(tst_kr530servicepanels PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530servicepanels kr_basebandsim)
