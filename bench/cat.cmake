add_executable(bench_rigctl bench_rigctl.cpp)
target_link_libraries(bench_rigctl PRIVATE kr_cat kr_params benchmark::benchmark)
target_compile_definitions(bench_rigctl PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(bench_rigctl kr_basebandsim)
