# One-thread objects check the thread they are used from (VThreadCheck) in
# the sanitizer and thread-checker builds. Only the check's own source sees
# the switch, so the rest of the tree compiles alike in every build.
if(KR_SANITIZE OR KR_TSAN)
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/vthreadcheck.cpp"
        PROPERTIES COMPILE_DEFINITIONS KR_THREAD_CHECKS)
endif()
