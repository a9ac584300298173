# The older band plan and store profile.
kr_add_test(NAME tst_kr530bandplan SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kr530bandplan.cpp LIBS kr_params)
# The older store: power steps, record tables, twin filters, channels and
# band stacks. Each case opens stores, which is slow under the sanitizers.
kr_add_test(NAME tst_kr530store SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kr530store.cpp ${CMAKE_CURRENT_LIST_DIR}/olderstore.h LIBS kr_params Qt5::Sql TIMEOUT 600
    LABELS concurrency)
kr_add_test(NAME tst_kr530records SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kr530records.cpp ${CMAKE_CURRENT_LIST_DIR}/olderstore.h LIBS kr_params Qt5::Sql TIMEOUT 600)
# The older parameter table and store profile: items, values, mode names and
# the tuning range.
kr_add_test(NAME tst_kr530storeprofile SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kr530storeprofile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/olderstore.h LIBS kr_params Qt5::Sql)
