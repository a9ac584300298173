# FT8 test signals for the tests, the benchmarks and the fixture writer.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/ft8signal ${CMAKE_CURRENT_BINARY_DIR}/ft8signal)
