# Display widgets: one band-scope repaint at the main window's scope size.
if(benchmark_FOUND)
    add_executable(bench_vbandscope ${CMAKE_CURRENT_LIST_DIR}/bench_vbandscope.cpp)
    target_link_libraries(bench_vbandscope PRIVATE kr_widgets benchmark::benchmark)
endif()
