# Text modes: character error rate against SNR for BPSK31, RTTY and CW, the
# time to demodulate one second of audio, and a file mode that decodes a
# 16 kHz WAV recording. A small main printing a table.
add_executable(bench_modemcer ${CMAKE_CURRENT_LIST_DIR}/bench_modemcer.cpp)
target_include_directories(bench_modemcer PRIVATE ${CMAKE_SOURCE_DIR}/tests/vnmodem)
target_link_libraries(bench_modemcer PRIVATE kr_vnmodem)

# The modem engine: one receive block per mode and one transmit period.
if(benchmark_FOUND)
    add_executable(bench_vnmodem ${CMAKE_CURRENT_LIST_DIR}/bench_vnmodem.cpp)
    target_include_directories(bench_vnmodem PRIVATE ${CMAKE_SOURCE_DIR}/tests/vnmodem)
    target_link_libraries(bench_vnmodem PRIVATE kr_vnmodem benchmark::benchmark)
endif()
