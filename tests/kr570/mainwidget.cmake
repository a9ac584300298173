# Builds many windows: slow under the sanitizers on a loaded machine. Its
# worker-order cases cross threads: in the thread checker's label.
kr_add_test(NAME tst_mainwidget SOURCES tst_mainwidget.cpp mainwidgettest.h LIBS kr_kr570 TIMEOUT 600
    LABELS concurrency)
kr_add_test(NAME tst_mainwidgetvfo SOURCES tst_mainwidgetvfo.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
kr_add_test(NAME tst_mainwidgetscope SOURCES tst_mainwidgetscope.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Sql LABELS concurrency)
kr_add_test(NAME tst_mainwidgetmenus SOURCES tst_mainwidgetmenus.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
kr_add_test(NAME tst_mainwidgetsim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetsim.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Network
    LABELS concurrency)
target_include_directories(tst_mainwidgetsim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetsim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetsim kr_basebandsim)
