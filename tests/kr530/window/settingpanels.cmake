# The older program's setting panels on the older store and look.
kr_add_test(NAME tst_kr530settingpanels SOURCES tst_kr530settingpanels.cpp ${CMAKE_SOURCE_DIR}/tests/params/olderstore.h LIBS kr_kr530 Qt5::Sql
            GUI TIMEOUT 300 LABELS concurrency)
