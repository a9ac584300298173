kr_add_fuzz_target(NAME inputevents
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inputevents.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp
        ${CMAKE_SOURCE_DIR}/kr530/device/kr530input.cpp
    LIBS kr_link kr_params)
# The older panel's profile, built from its source file.
foreach(t fuzzreplay_inputevents fuzz_inputevents)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/kr530/device)
    endif()
endforeach()
