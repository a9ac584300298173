kr_add_fuzz_target(NAME reportdecode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reportdecode.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../kr570/vbasebandstate.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../kr570/vparammirror.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../appcore/vparamsnapshot.cpp LIBS kr_link kr_params)
# The decoding lives with the main window; its two files are built in here
# rather than linking the whole window.
foreach(t fuzzreplay_reportdecode fuzz_reportdecode)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../kr570 ${CMAKE_CURRENT_SOURCE_DIR}/../appcore)
    endif()
endforeach()
