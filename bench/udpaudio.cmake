# UDP audio server: one capture period converted and one Speex wide-band
# frame encoded, against the 20 ms of audio the frame carries.
add_executable(bench_udpaudio ${CMAKE_CURRENT_LIST_DIR}/bench_udpaudio.cpp)
target_link_libraries(bench_udpaudio PRIVATE kr_vnnetwork benchmark::benchmark)
