# The window's receive-audio capture: created by the delayed initialisation,
# feeding the audio scope and waveform plot, joined on close.
kr_add_test(NAME tst_mainwidgetaudio SOURCES tst_mainwidgetaudio.cpp mainwidgettest.h LIBS kr_kr570 kr_audiofixture
    TIMEOUT 300 LABELS concurrency)
target_include_directories(tst_mainwidgetaudio PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_mainwidgetaudio asound_module_pcm_krsim)
