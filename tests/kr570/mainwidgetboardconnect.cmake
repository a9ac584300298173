# The newer window started before its board answers.
kr_add_test(NAME tst_mainwidgetboardconnect_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetboardconnect_sim.cpp
    mainwidgettest.h LIBS kr_kr570 Qt5::Network GUI TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_mainwidgetboardconnect_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetboardconnect_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetboardconnect_sim kr_basebandsim)
