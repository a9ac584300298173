# Opening the parameter store: on a fresh database (first start: tables
# created and every entry of the compiled-in table inserted) and on an
# existing one (the table merged with the stored values).
if(benchmark_FOUND)
    add_executable(bench_paramopen ${CMAKE_CURRENT_LIST_DIR}/bench_paramopen.cpp)
    target_compile_definitions(bench_paramopen PRIVATE KR_SYSROOT_TEMPLATE="${KR_SYSROOT_TEMPLATE}")
    target_link_libraries(bench_paramopen PRIVATE kr_params kr_platform benchmark::benchmark)
endif()
