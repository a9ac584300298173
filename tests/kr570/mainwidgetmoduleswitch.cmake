# Switching Wi-Fi or Bluetooth on while the system menu's background
# switch-off of the module runs, against the simulated board.
kr_add_test(NAME tst_mainwidgetmoduleswitch_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetmoduleswitch_sim.cpp mainwidgettest.h
    LIBS kr_kr570 Qt5::Network TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_mainwidgetmoduleswitch_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetmoduleswitch_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetmoduleswitch_sim kr_basebandsim)
