# The older board's frame search, built from its one source file.
kr_add_fuzz_target(NAME vradioframes
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vradioframes.cpp ${CMAKE_SOURCE_DIR}/kr530/vradioframe.cpp
    LIBS kr_link Qt5::Core)
foreach(t fuzzreplay_vradioframes fuzz_vradioframes)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/kr530)
    endif()
endforeach()
