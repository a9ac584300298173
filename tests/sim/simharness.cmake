# The harness's simulator ends with the test that started it, however the
# test ends.
kr_add_test(NAME tst_simharness SOURCES tst_simharness.cpp simharness.h LIBS Qt5::Network)
target_compile_definitions(tst_simharness PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_simharness kr_basebandsim)
