# The display tick's own work with and without a fresh report: report
# decoding, warning line, meter values, band-scope feed and repaint at the
# window's scope size, change detection and mirroring.
if(benchmark_FOUND)
    add_executable(bench_displaytick ${CMAKE_CURRENT_LIST_DIR}/bench_displaytick.cpp
        ${CMAKE_SOURCE_DIR}/kr570/vbasebandstate.cpp ${CMAKE_SOURCE_DIR}/kr570/vparammirror.cpp
        ${CMAKE_SOURCE_DIR}/appcore/vdisplaywatch.cpp ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.cpp)
    target_include_directories(bench_displaytick PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore)
    target_compile_definitions(bench_displaytick PRIVATE KR_SYSROOT_TEMPLATE="${KR_SYSROOT_TEMPLATE}")
    target_link_libraries(bench_displaytick PRIVATE kr_widgets kr_link kr_params kr_platform benchmark::benchmark)
endif()

# The main window's real tick (slot_timerUpdate) with a fresh report, in a
# sysroot laid by scripts/lay-sysroot.sh.
if(benchmark_FOUND)
    add_executable(bench_mainwidgettick ${CMAKE_CURRENT_LIST_DIR}/bench_mainwidgettick.cpp)
    target_compile_definitions(bench_mainwidgettick PRIVATE KR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_libraries(bench_mainwidgettick PRIVATE kr_kr570 benchmark::benchmark)
endif()
