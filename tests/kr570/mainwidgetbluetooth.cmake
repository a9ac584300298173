kr_add_test(NAME tst_mainwidgetbluetooth_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetbluetooth_sim.cpp mainwidgettest.h
    LIBS kr_kr570 Qt5::Network TIMEOUT 300 LABELS concurrency)
target_include_directories(tst_mainwidgetbluetooth_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetbluetooth_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetbluetooth_sim kr_basebandsim)
