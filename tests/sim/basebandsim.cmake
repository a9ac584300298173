kr_add_test(NAME tst_basebandsim SOURCES tst_basebandsim.cpp LIBS kr_link Qt5::Network LABELS concurrency)
target_compile_definitions(tst_basebandsim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_basebandsim kr_basebandsim)
