add_executable(bench_audiodevice bench_audiodevice.cpp)
target_link_libraries(bench_audiodevice PRIVATE kr_audio kr_audiofixture benchmark::benchmark)
target_compile_definitions(bench_audiodevice PRIVATE
    KR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KR_ALSA_PLUGIN="${KR_ALSA_PLUGIN}")
add_dependencies(bench_audiodevice asound_module_pcm_krsim)
