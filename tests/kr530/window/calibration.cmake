# The factory calibration dialog on the simulated older board.
kr_add_test(NAME tst_kr530calibration WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530calibration.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI
            LABELS concurrency)
target_compile_definitions(tst_kr530calibration PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530calibration kr_basebandsim)
