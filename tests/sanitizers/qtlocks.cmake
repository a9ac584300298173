# The thread-checker build only: a library that tells the checker about Qt's
# locks (see qtlocks.cpp). It must come before libQt5Core in the search order
# of every executable, so that their calls reach it first and its
# dlsym(RTLD_NEXT) finds Qt's functions behind it.
add_library(kr_tsan_qtlocks SHARED ${CMAKE_CURRENT_LIST_DIR}/qtlocks.cpp)
target_link_libraries(kr_tsan_qtlocks PRIVATE Qt5::Core ${CMAKE_DL_LIBS})
# Its own code needs no checking; it only reports to the checker.
target_compile_options(kr_tsan_qtlocks PRIVATE -fno-sanitize=thread)

# Puts the library first among the libraries of every executable under <dir>.
function(kr_tsan_qtlocks_first dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            get_target_property(libs ${target} LINK_LIBRARIES)
            if(NOT libs)
                set(libs)
            endif()
            set_property(TARGET ${target} PROPERTY LINK_LIBRARIES kr_tsan_qtlocks ${libs})
            # Its symbols do not change with its code: a change to it needs
            # no relinking of every executable.
            set_property(TARGET ${target} PROPERTY LINK_DEPENDS_NO_SHARED ON)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        kr_tsan_qtlocks_first("${subdir}")
    endforeach()
endfunction()
