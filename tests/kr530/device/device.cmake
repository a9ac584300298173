# The older store profile, the spectrum processor and the device record.
# The older model's store profile, device record and main window.
kr_add_test(NAME tst_kr530params SOURCES tst_kr530params.cpp LIBS kr_kr530 Qt5::Sql)
# The spectrum processor, fed directly (its threads under ThreadSanitizer).
kr_add_test(NAME tst_spectrumproc SOURCES tst_spectrumproc.cpp LIBS kr_kr530 LABELS concurrency)
# The spectrum of the simulated older board through the device record.
kr_add_test(NAME tst_vradiospectrum SOURCES tst_vradiospectrum.cpp LIBS kr_kr530 Qt5::Network Qt5::Sql
            LABELS concurrency)
target_compile_definitions(tst_vradiospectrum PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_vradiospectrum kr_basebandsim)
# The device layer refers to nothing of Qt Widgets and links no window library.
kr_add_test(NAME tst_kr530devicelayer SOURCES tst_kr530devicelayer.cpp)
target_compile_definitions(tst_kr530devicelayer PRIVATE KR_DEVICE_LIB="$<TARGET_FILE:kr_kr530_device>"
    KR_QTWIDGETS_LIB="$<TARGET_FILE:Qt5::Widgets>"
    KR_DEVICE_LINKS="$<JOIN:$<TARGET_PROPERTY:kr_kr530_device,LINK_LIBRARIES>,$<COMMA>>")
add_dependencies(tst_kr530devicelayer kr_kr530_device)
