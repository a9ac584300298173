# Switching Wi-Fi or Bluetooth on while the system menu's background
# switch-off of the module runs, against the simulated older board.
kr_add_test(NAME tst_kr530moduleswitch_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530moduleswitch_sim.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI
            TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_kr530moduleswitch_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530moduleswitch_sim kr_basebandsim)
