# Hamlib's rigctl (libhamlib-utils) against the main window and the
# simulated board.
kr_add_test(NAME tst_rigctl_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_rigctl_sim.cpp mainwidgettest.h
    LIBS kr_kr570 Qt5::Network TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_rigctl_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_rigctl_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_rigctl_sim kr_basebandsim)
