kr_add_test(NAME tst_linksim SOURCES tst_linksim.cpp LIBS kr_link Qt5::Network LABELS concurrency)
target_include_directories(tst_linksim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_linksim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_linksim kr_basebandsim)
