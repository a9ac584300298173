kr_add_test(NAME tst_siminputdevices SOURCES tst_siminputdevices.cpp LIBS kr_link Qt5::Network LABELS concurrency)
target_compile_definitions(tst_siminputdevices PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_siminputdevices kr_basebandsim)
