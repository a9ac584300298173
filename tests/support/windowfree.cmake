# kr_link_closure(<target> <out-var>): <target> and every target it links,
# directly or through the libraries it links, in the order first reached.
function(kr_link_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue t)
        if(t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        set(libs)
        get_target_property(type ${t} TYPE)
        get_target_property(imported ${t} IMPORTED)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${t} LINK_LIBRARIES)
            if(direct)
                list(APPEND libs ${direct})
            endif()
        endif()
        get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND libs ${iface})
        endif()
        foreach(lib IN LISTS libs)
            # A static library's private links reach its users as $<LINK_ONLY:x>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
            if(TARGET ${lib})
                get_target_property(aliased ${lib} ALIASED_TARGET)
                if(aliased)
                    set(lib ${aliased})
                endif()
                list(APPEND queue ${lib})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# kr_add_window_free_test(NAME <test> TARGET <library> [REACHES <targets...>]):
# a test that reads the link closure of <library> (every library it reaches,
# which must include REACHES), the undefined symbols of each of the
# project's libraries in it and the headers their objects were compiled from
# (Ninja's dependency log, else the compiler's .d files): no Qt Gui, widget,
# dialog or window library, no reference to a Qt Gui or Qt Widgets symbol,
# and no header of theirs (inline code leaves no symbol).
function(kr_add_window_free_test)
    cmake_parse_arguments(W "" "NAME;TARGET" "REACHES" ${ARGN})
    kr_link_closure(${W_TARGET} closure)
    set(archives)
    set(object_dirs)
    foreach(t IN LISTS closure)
        get_target_property(type ${t} TYPE)
        get_target_property(imported ${t} IMPORTED)
        # The project's own libraries, static (the fuzz build) or shared.
        if((type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY") AND NOT imported)
            list(APPEND archives "$<TARGET_FILE:${t}>")
            # Where the archive's objects are built, as the build files name them.
            get_target_property(binary_dir ${t} BINARY_DIR)
            file(RELATIVE_PATH object_dir ${CMAKE_BINARY_DIR} ${binary_dir}/CMakeFiles/${t}.dir)
            list(APPEND object_dirs ${object_dir})
        endif()
    endforeach()
    kr_add_test(NAME ${W_NAME} SOURCES ${CMAKE_SOURCE_DIR}/tests/support/tst_windowfreelayer.cpp)
    string(REPLACE ";" "," closure_text "${closure}")
    string(REPLACE ";" "," archives_text "${archives}")
    string(REPLACE ";" "," reaches_text "${W_REACHES}")
    string(REPLACE ";" "," object_dirs_text "${object_dirs}")
    if(CMAKE_GENERATOR MATCHES "Ninja")
        set(ninja "${CMAKE_MAKE_PROGRAM}")
    else()
        set(ninja "")
    endif()
    target_compile_definitions(${W_NAME} PRIVATE KR_LAYER_TARGET="${W_TARGET}" KR_LAYER_REACHES="${reaches_text}"
        KR_LAYER_CLOSURE="${closure_text}" KR_LAYER_ARCHIVES="${archives_text}"
        KR_LAYER_OBJECT_DIRS="${object_dirs_text}" KR_BUILD_DIR="${CMAKE_BINARY_DIR}" KR_NINJA="${ninja}"
        KR_QTWIDGETS_LIB="$<TARGET_FILE:Qt5::Widgets>" KR_QTGUI_LIB="$<TARGET_FILE:Qt5::Gui>")
    add_dependencies(${W_NAME} ${W_TARGET})
endfunction()
