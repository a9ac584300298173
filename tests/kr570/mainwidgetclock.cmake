# The main window's clock tick, status icons, receiver switch, delayed
# initialisation, CAT clock requests, fatal-error reset and screenshot.
kr_add_test(NAME tst_mainwidgetclock SOURCES tst_mainwidgetclock.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Sql SPLIT
    TIMEOUT 600 LABELS concurrency)
kr_add_test(NAME tst_mainwidgetclock_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetclock_sim.cpp mainwidgettest.h
    LIBS kr_kr570 Qt5::Sql Qt5::Network TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_mainwidgetclock_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetclock_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetclock_sim kr_basebandsim)
