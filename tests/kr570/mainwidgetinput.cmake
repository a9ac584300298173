kr_add_test(NAME tst_mainwidgetinput SOURCES tst_mainwidgetinput.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
kr_add_test(NAME tst_mainwidgetactions SOURCES tst_mainwidgetactions.cpp mainwidgettest.h LIBS kr_kr570 SPLIT LABELS concurrency)
kr_add_test(NAME tst_mainwidgetinput_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetinput_sim.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Network
    LABELS concurrency)
target_include_directories(tst_mainwidgetinput_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetinput_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetinput_sim kr_basebandsim)
# What a key, the microphone or CAT does while a transmission is kept, keys
# through the simulated board's input devices (the worker's thread keys the
# PTT): one entry for the keys, one for the other ways in.
kr_add_test(NAME tst_mainwidgetkeptkeys_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetkeptkeys_sim.cpp mainwidgettest.h LIBS kr_kr570
    Qt5::Network SPLIT TIMEOUT 900 LABELS concurrency)
target_include_directories(tst_mainwidgetkeptkeys_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetkeptkeys_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetkeptkeys_sim kr_basebandsim)
