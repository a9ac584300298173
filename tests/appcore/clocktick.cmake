# The clock tick's logic alone, built from its source with the store and the
# platform layer, without the window.
kr_add_test(NAME tst_vclocktick
    SOURCES tst_vclocktick.cpp ${CMAKE_SOURCE_DIR}/appcore/vclocktick.cpp ${CMAKE_SOURCE_DIR}/appcore/vclocktick.h
    LIBS kr_params kr_platform LABELS concurrency TIMEOUT 600)
target_include_directories(tst_vclocktick PRIVATE ${CMAKE_SOURCE_DIR}/appcore)
