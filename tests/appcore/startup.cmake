kr_add_test(NAME tst_logfile SOURCES tst_logfile.cpp LIBS kr_appcore LABELS concurrency)
kr_add_test(NAME tst_startup WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_startup.cpp LIBS kr_appcore Qt5::Network TIMEOUT 600 LABELS concurrency)
target_compile_definitions(tst_startup PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_startup PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_startup kr570_ui_v100 kr530_ui_v100 kr_basebandsim)
