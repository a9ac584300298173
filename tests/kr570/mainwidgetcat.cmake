# The main window's side of the CAT server, against the simulated board and
# a CAT program on the simulator's outside serial ends.
kr_add_test(NAME tst_mainwidgetcat_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetcat_sim.cpp mainwidgettest.h
    LIBS kr_kr570 Qt5::Network LABELS concurrency TIMEOUT 600)
target_include_directories(tst_mainwidgetcat_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetcat_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetcat_sim kr_basebandsim)
