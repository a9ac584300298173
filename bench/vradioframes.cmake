# The older board's frame search over back-to-back frames.
add_executable(bench_vradioframes bench_vradioframes.cpp ${CMAKE_SOURCE_DIR}/kr530/device/vradioframe.cpp)
target_include_directories(bench_vradioframes PRIVATE ${CMAKE_SOURCE_DIR}/kr530/device)
target_link_libraries(bench_vradioframes PRIVATE kr_link benchmark::benchmark)
