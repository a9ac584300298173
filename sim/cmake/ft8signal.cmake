# FT8 test signals for the tests, the benchmarks and the fixture writer.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/ft8signal ${CMAKE_CURRENT_BINARY_DIR}/ft8signal)
# The fixture writer's command takes FT8 messages too (--ft8).
if(TARGET kr_audiofixture_tool)
    target_link_libraries(kr_audiofixture_tool PRIVATE kr_ft8signal)
endif()
