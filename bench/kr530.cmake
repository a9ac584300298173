# The older model: the spectrum processor per frame, one band-scope paint.
if(benchmark_FOUND)
    add_executable(bench_spectrumproc ${CMAKE_CURRENT_LIST_DIR}/bench_spectrumproc.cpp)
    target_link_libraries(bench_spectrumproc PRIVATE kr_kr530 benchmark::benchmark)
endif()
if(benchmark_FOUND)
    add_executable(bench_scopegl ${CMAKE_CURRENT_LIST_DIR}/bench_scopegl.cpp)
    target_link_libraries(bench_scopegl PRIVATE kr_kr530 benchmark::benchmark)
endif()
