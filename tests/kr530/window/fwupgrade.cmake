# The older board's firmware upgrade through the window's device record and
# the simulated loader (GPIO entry, greeting, erase, XMODEM-1K).
kr_add_test(NAME tst_kr530fwupgrade_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530fwupgrade_sim.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql GUI
            TIMEOUT 300 LABELS concurrency)
target_compile_definitions(tst_kr530fwupgrade_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530fwupgrade_sim kr_basebandsim)
