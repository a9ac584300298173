# FT8 decoder: decode rate against SNR and the time of one window's pass
# (bench_ft8decode, a small main printing tables), and ft8wavdecode, which
# decodes 16 kHz WAV recordings with the decode worker's own pass.
add_library(kr_ft8wav STATIC ${CMAKE_CURRENT_LIST_DIR}/ft8wavfile.h ${CMAKE_CURRENT_LIST_DIR}/ft8wavfile.cpp)
target_include_directories(kr_ft8wav PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kr_ft8wav PUBLIC kr_ft8 Qt5::Core)

add_executable(ft8wavdecode ${CMAKE_CURRENT_LIST_DIR}/ft8wavdecode.cpp)
target_link_libraries(ft8wavdecode PRIVATE kr_ft8wav)

add_executable(bench_ft8decode ${CMAKE_CURRENT_LIST_DIR}/bench_ft8decode.cpp)
target_link_libraries(bench_ft8decode PRIVATE kr_ft8wav kr_ft8signal)
