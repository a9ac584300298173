# The device record: frame search, register block, writer and reader.
kr_add_test(NAME tst_vradioframe SOURCES tst_vradioframe.cpp LIBS kr_kr530_device)
kr_add_test(NAME tst_vradio SOURCES tst_vradio.cpp LIBS kr_kr530_device Qt5::Network Qt5::Sql LABELS concurrency
            TIMEOUT 600)
target_compile_definitions(tst_vradio PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_vradio kr_basebandsim)
# The input worker on the older panel's profile, through the simulator's input FIFOs and frames.
kr_add_test(NAME tst_kr530input SOURCES tst_kr530input.cpp LIBS kr_kr530_device Qt5::Network Qt5::Sql
            LABELS concurrency)
target_compile_definitions(tst_kr530input PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530input kr_basebandsim)
