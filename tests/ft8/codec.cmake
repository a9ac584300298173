# FT8 codec: message packing, CRC, LDPC tables and encoder against the
# protocol's vectors, and decoding from power maps built without audio.
kr_add_test(NAME tst_ft8codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ft8codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ft8vectors.h LIBS kr_ft8)
kr_add_test(NAME tst_ft8decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ft8decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ft8vectors.h LIBS kr_ft8)
