# Signal processing of the text modes: blocks of floats, no audio device.
# The Morse sender keys and stops from threads of its own, and the character
# ring is filled and emptied by two threads: those two run under the thread
# checker's label.
foreach(t tst_varicode tst_pskmodem tst_rttymodem tst_cwdem tst_cwblockdem tst_charring tst_morsesender)
    set(labels)
    if(t STREQUAL "tst_morsesender" OR t STREQUAL "tst_charring")
        set(labels LABELS concurrency)
    endif()
    kr_add_test(NAME ${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
        ${CMAKE_CURRENT_LIST_DIR}/logcapture.h ${CMAKE_CURRENT_LIST_DIR}/modemsignals.h
        LIBS kr_vnmodem TIMEOUT 120 ${labels})
    target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
