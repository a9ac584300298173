kr_add_test(NAME tst_kr530mainwidget SOURCES tst_kr530mainwidget.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900 LABELS concurrency)
target_include_directories(tst_kr530mainwidget PRIVATE ${CMAKE_SOURCE_DIR}/tests/cat)
# The older program links none of the newer model's heavy libraries.
kr_add_test(NAME tst_kr530needed SOURCES tst_kr530needed.cpp)
target_compile_definitions(tst_kr530needed PRIVATE KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR570_EXE="$<TARGET_FILE:kr570_ui_v100>")
add_dependencies(tst_kr530needed kr530_ui_v100 kr570_ui_v100)
# The display tick's radio-to-screen steps on the window, spectra fed to its processor.
kr_add_test(NAME tst_kr530tick SOURCES tst_kr530tick.cpp LIBS kr_kr530 Qt5::Sql GUI LABELS concurrency)
