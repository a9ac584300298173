# Records of the parameter store: twin filters, memory channels, band stacks
# and the work-parameter file, tuner memory and text entries. Each case opens
# stores, which is slow under the sanitizers: hence the longer time-out.
kr_add_test(NAME tst_memorychannels SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_memorychannels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordsfixture.h LIBS kr_params Qt5::Sql TIMEOUT 600)
kr_add_test(NAME tst_storetwinfilters SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_storetwinfilters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordsfixture.h LIBS kr_params Qt5::Sql TIMEOUT 600 LABELS concurrency)
kr_add_test(NAME tst_bandstack SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bandstack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordsfixture.h LIBS kr_params Qt5::Sql TIMEOUT 600 LABELS concurrency)
kr_add_test(NAME tst_tunermemory SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tunermemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordsfixture.h LIBS kr_params Qt5::Sql TIMEOUT 600)
