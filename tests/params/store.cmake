# Parameter store: table, items, database, access and stepping.
kr_add_test(NAME tst_paramtable SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramtable.cpp LIBS kr_params)
kr_add_test(NAME tst_paramstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramstore.cpp LIBS kr_params Qt5::Sql)
# A write-back killed with SIGKILL: the writer is a separate program.
add_executable(paramstorewriter ${CMAKE_CURRENT_LIST_DIR}/paramstorewriter.cpp ${CMAKE_CURRENT_LIST_DIR}/storegeneration.h)
target_link_libraries(paramstorewriter PRIVATE kr_params)
kr_add_test(NAME tst_paramstore_kill TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramstore_kill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/storegeneration.h LIBS kr_params Qt5::Sql LABELS concurrency)
target_compile_definitions(tst_paramstore_kill PRIVATE KR_STOREWRITER_EXE="$<TARGET_FILE:paramstorewriter>")
add_dependencies(tst_paramstore_kill paramstorewriter)
kr_add_test(NAME tst_paramstore_threads SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramstore_threads.cpp
    LIBS kr_params Qt5::Sql LABELS concurrency)
# Label translation, resource text reading and font fitting.
kr_add_test(NAME tst_translator SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_translator.cpp LIBS kr_params)
# While a transmission is kept the store keeps what is on the air, whoever writes.
kr_add_test(NAME tst_storeairguard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_storeairguard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordsfixture.h LIBS kr_params Qt5::Sql TIMEOUT 600 LABELS concurrency)
# The owner of the air's grants: held, taken back, one of several askers.
kr_add_test(NAME tst_vairgrant SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vairgrant.cpp LIBS kr_params LABELS concurrency)
