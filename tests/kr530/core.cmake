# The older model's store profile, device record and main window.
kr_add_test(NAME tst_kr530params SOURCES tst_kr530params.cpp LIBS kr_kr530 Qt5::Sql)
kr_add_test(NAME tst_kr530mainwidget SOURCES tst_kr530mainwidget.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900)
target_include_directories(tst_kr530mainwidget PRIVATE ${CMAKE_SOURCE_DIR}/tests/cat)
# The older program links none of the newer model's heavy libraries.
kr_add_test(NAME tst_kr530needed SOURCES tst_kr530needed.cpp)
target_compile_definitions(tst_kr530needed PRIVATE KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR570_EXE="$<TARGET_FILE:kr570_ui_v100>")
add_dependencies(tst_kr530needed kr530_ui_v100 kr570_ui_v100)
# The spectrum processor, fed directly (its threads under ThreadSanitizer).
kr_add_test(NAME tst_spectrumproc SOURCES tst_spectrumproc.cpp LIBS kr_kr530 LABELS concurrency)
# Band scope and audio scope: painting on images, and on GL under Xvfb with Mesa.
kr_add_test(NAME tst_kr530scopes SOURCES tst_kr530scopes.cpp LIBS kr_kr530 GUI TIMEOUT 120)
# The display tick's radio-to-screen steps on the window, spectra fed to its processor.
kr_add_test(NAME tst_kr530tick SOURCES tst_kr530tick.cpp LIBS kr_kr530 Qt5::Sql GUI)
# The spectrum of the simulated older board through the device record.
kr_add_test(NAME tst_vradiospectrum SOURCES tst_vradiospectrum.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql
            LABELS concurrency)
target_compile_definitions(tst_vradiospectrum PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_vradiospectrum kr_basebandsim)
