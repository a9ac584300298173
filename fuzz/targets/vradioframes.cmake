# The older board's frame search and the spectrum processor behind it,
# built from their source files.
kr_add_fuzz_target(NAME vradioframes
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vradioframes.cpp ${CMAKE_SOURCE_DIR}/kr530/device/vradioframe.cpp
        ${CMAKE_SOURCE_DIR}/kr530/device/spectrumproc.cpp
    LIBS kr_link kr_platform Qt5::Core liquid)
foreach(t fuzzreplay_vradioframes fuzz_vradioframes)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/kr530/device)
    endif()
endforeach()
