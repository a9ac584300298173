# Parameter store: table, items, database, access and stepping.
kr_add_test(NAME tst_paramtable SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramtable.cpp LIBS kr_params)
kr_add_test(NAME tst_paramstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_paramstore.cpp LIBS kr_params Qt5::Sql)
