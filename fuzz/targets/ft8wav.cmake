# The FT8 file decoder's WAV reader lives with the benchmarks; its source is
# built in here so the target does not depend on Google Benchmark.
kr_add_fuzz_target(NAME ft8wav SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ft8wav.cpp
    ${CMAKE_SOURCE_DIR}/bench/ft8wavfile.cpp LIBS kr_ft8 Qt5::Core)
foreach(t fuzzreplay_ft8wav fuzz_ft8wav)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    endif()
endforeach()
