# The FT8 decoder switch on menu 1 F4 and its decode lines in the window.
kr_add_test(NAME tst_mainwidgetft8 SOURCES tst_mainwidgetft8.cpp mainwidgettest.h
    LIBS kr_kr570 kr_ft8signal kr_audiofixture LABELS concurrency)
target_include_directories(tst_mainwidgetft8 PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_mainwidgetft8 asound_module_pcm_krsim)
