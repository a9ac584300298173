# Finding the Bluetooth controllers on the mocked BlueZ: the synchronous
# GetManagedObjects walk that blocks the GUI thread whenever the manager
# looks for an adapter. Needs the test support's mock bus.
if(benchmark_FOUND AND TARGET kr_testsupport AND TARGET kr_vble)
    add_executable(bench_vbleadapter ${CMAKE_CURRENT_LIST_DIR}/bench_vbleadapter.cpp)
    target_link_libraries(bench_vbleadapter PRIVATE kr_vble kr_testsupport benchmark::benchmark)
endif()
