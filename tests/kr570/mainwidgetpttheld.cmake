# The built-in PTT's release with the window's thread held, against the
# simulated board; and the PTT's own road into the link.
kr_add_test(NAME tst_mainwidgetpttheld_sim SOURCES tst_mainwidgetpttheld_sim.cpp mainwidgettest.h LIBS kr_kr570
            Qt5::Network GUI TIMEOUT 600)
target_include_directories(tst_mainwidgetpttheld_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetpttheld_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetpttheld_sim kr_basebandsim)
kr_add_test(NAME tst_vbuiltinpttline SOURCES tst_vbuiltinpttline.cpp LIBS kr_kr570 LABELS concurrency)
