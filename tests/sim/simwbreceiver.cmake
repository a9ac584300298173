kr_add_test(NAME tst_simwbreceiver SOURCES tst_simwbreceiver.cpp LIBS kr_wbreceiver Qt5::Network LABELS concurrency)
target_compile_definitions(tst_simwbreceiver PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_simwbreceiver kr_basebandsim)
