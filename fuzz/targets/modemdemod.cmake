# The text-mode demodulators fed arbitrary float blocks; each must decode a
# clean signal from the project's own modulators afterwards.
kr_add_fuzz_target(NAME modemdemod SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/modemdemod.cpp LIBS kr_vnmodem)
foreach(t fuzzreplay_modemdemod fuzz_modemdemod)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/vnmodem)
    endif()
endforeach()
