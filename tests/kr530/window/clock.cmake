# The older window's clock tick against the simulated older board, and its
# delayed initialisation with the CI-V clock requests.
kr_add_test(NAME tst_kr530clock_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530clock_sim.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI
            TIMEOUT 300 LABELS concurrency)
target_compile_definitions(tst_kr530clock_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530clock_sim kr_basebandsim)
kr_add_test(NAME tst_kr530delayinit SOURCES tst_kr530delayinit.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 300 LABELS concurrency)
