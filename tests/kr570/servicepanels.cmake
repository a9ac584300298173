kr_add_test(NAME tst_mainwidgetservicepanels SOURCES tst_mainwidgetservicepanels.cpp mainwidgettest.h LIBS kr_kr570
    LABELS concurrency)
kr_add_test(NAME tst_swrsweep_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_swrsweep_sim.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Network LABELS concurrency)
target_include_directories(tst_swrsweep_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_swrsweep_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_swrsweep_sim kr_basebandsim)
