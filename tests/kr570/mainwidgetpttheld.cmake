# The built-in PTT's release and the modem message's end with the window's
# thread held, against the simulated board; and each request's own road
# into the link.
kr_add_test(NAME tst_mainwidgetpttheld_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetpttheld_sim.cpp mainwidgettest.h LIBS kr_kr570
            kr_audiofixture Qt5::Network GUI TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_mainwidgetpttheld_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetpttheld_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetpttheld_sim kr_basebandsim)
kr_add_test(NAME tst_vtransmitrequestline SOURCES tst_vtransmitrequestline.cpp LIBS kr_kr570 LABELS concurrency)
