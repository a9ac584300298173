# The window's display tick: driven pass by pass, and end to end against the
# simulated board.
kr_add_test(NAME tst_mainwidgettick SOURCES tst_mainwidgettick.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
kr_add_test(NAME tst_mainwidgettick_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgettick_sim.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Network
    LABELS concurrency)
target_include_directories(tst_mainwidgettick_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgettick_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgettick_sim kr_basebandsim)
kr_add_test(NAME tst_mainwidgetpaint SOURCES tst_mainwidgetpaint.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
