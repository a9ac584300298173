# The wide-band receiver's working-set switch alone, on a store of its own.
kr_add_test(NAME tst_vreceiverswitch
    SOURCES tst_vreceiverswitch.cpp ${CMAKE_SOURCE_DIR}/kr570/vreceiverswitch.cpp ${CMAKE_SOURCE_DIR}/kr570/vreceiverswitch.h
    LIBS kr_params kr_platform)
target_include_directories(tst_vreceiverswitch PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore)
