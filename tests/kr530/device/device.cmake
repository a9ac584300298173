# The store getters the older window reads, the spectrum processor and the
# device record.
# The getters and the device record's ownership of the store.
kr_add_test(NAME tst_kr530params SOURCES tst_kr530params.cpp LIBS kr_kr530_device Qt5::Sql LABELS concurrency)
# The spectrum processor, fed directly (its threads under ThreadSanitizer).
kr_add_test(NAME tst_spectrumproc SOURCES tst_spectrumproc.cpp LIBS kr_kr530_device LABELS concurrency)
# The spectrum of the simulated older board through the device record.
kr_add_test(NAME tst_vradiospectrum SOURCES tst_vradiospectrum.cpp LIBS kr_kr530_device Qt5::Network Qt5::Sql
            LABELS concurrency)
target_compile_definitions(tst_vradiospectrum PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_vradiospectrum kr_basebandsim)
# The device layer, and every library it reaches, refers to nothing of Qt
# Widgets and links no widget or window library.
include(${CMAKE_SOURCE_DIR}/tests/support/windowfree.cmake)
kr_add_window_free_test(NAME tst_kr530devicelayer TARGET kr_kr530_device REACHES kr_link)
