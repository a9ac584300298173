# Signal processing of the text modes: blocks of floats, no audio device.
foreach(t tst_varicode tst_pskmodem tst_rttymodem tst_cwdem tst_cwblockdem tst_charring tst_morsesender)
    kr_add_test(NAME ${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
        ${CMAKE_CURRENT_LIST_DIR}/logcapture.h ${CMAKE_CURRENT_LIST_DIR}/modemsignals.h
        LIBS kr_vnmodem TIMEOUT 120)
    target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
# The Morse sender keys and stops from threads of its own.
set_tests_properties(tst_morsesender PROPERTIES LABELS concurrency)
# The character ring is filled and emptied by two threads.
set_tests_properties(tst_charring PROPERTIES LABELS concurrency)
