kr_add_test(NAME tst_simfwupgrade SOURCES tst_simfwupgrade.cpp LIBS kr_dialogs Qt5::Network LABELS concurrency)
target_compile_definitions(tst_simfwupgrade PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_simfwupgrade kr_basebandsim)
