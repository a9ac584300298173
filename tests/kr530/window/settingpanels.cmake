# The older program's setting panels on the older store and look.
kr_add_test(NAME tst_kr530settingpanels SOURCES tst_kr530settingpanels.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../olderstore.h LIBS kr_kr530 Qt5::Sql
            GUI TIMEOUT 300)
