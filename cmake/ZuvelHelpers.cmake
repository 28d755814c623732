# Settings every target of the project links.
add_library(zuvel_settings INTERFACE)
add_library(zuvel::settings ALIAS zuvel_settings)
target_compile_features(zuvel_settings INTERFACE cxx_std_20)
target_compile_options(zuvel_settings INTERFACE -Wall -Wextra -Wnon-virtual-dtor)
target_compile_definitions(zuvel_settings INTERFACE
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(zuvel_settings INTERFACE "${PROJECT_SOURCE_DIR}/src")

# zuvel_add_layer(<name> [SOURCES ...] [LIBS ...])
# One static library per layer: zuvel_<name>, alias zuvel::<name>.
function(zuvel_add_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_library(zuvel_${name} STATIC ${ARG_SOURCES})
    add_library(zuvel::${name} ALIAS zuvel_${name})
    target_link_libraries(zuvel_${name} PUBLIC zuvel::settings ${ARG_LIBS})
    zuvel_use_pch(app zuvel_${name})
endfunction()

# zuvel_add_scene(<Scene> SOURCES ...)
# Adds the sources of scenes/<Scene> to the application library zuvel_app.
function(zuvel_add_scene name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/scenes/${name}$")
        message(FATAL_ERROR "zuvel_add_scene(${name}) belongs in scenes/${name}/CMakeLists.txt")
    endif()
    target_sources(zuvel_app PRIVATE ${ARG_SOURCES})
endfunction()

# The tests' own code is compiled for debugging (-Og), not optimised as the
# app is: -O2 took 1.7 times the processor time to build it. Its debug
# info is the build's (line tables alone by default, see the top
# CMakeLists.txt). A test's program spends its time in the layers under
# test, the app's own libraries, built as the app is. To debug a test's
# own code unoptimised, configure with -DZUVEL_TEST_CODE_OPTIONS="-O0;-g"
# and build the test again. Code that a test runs hard (the map's
# simulation) and what the tests share stay as the app is built.
set(zuvel_test_code_default "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>")
set(ZUVEL_TEST_CODE_OPTIONS "${zuvel_test_code_default}" CACHE STRING "Compile options of the tests' own code")
# A build folder configured when the default held the debug level too
# (-g1) would keep it over -DZUVEL_FULL_DEBUG_INFO=ON.
if(ZUVEL_TEST_CODE_OPTIONS STREQUAL "${zuvel_test_code_default};$<$<CONFIG:RelWithDebInfo>:-g1>")
    set_property(CACHE ZUVEL_TEST_CODE_OPTIONS PROPERTY VALUE "${zuvel_test_code_default}")
endif()

# zuvel_test_code(<target>...)
# Builds the targets as test code: the options above and the tests'
# precompiled headers.
function(zuvel_test_code)
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE ${ZUVEL_TEST_CODE_OPTIONS})
        zuvel_use_pch(tests ${target})
    endforeach()
endfunction()

# zuvel_add_test(<area> <Name> [LIBS ...] [SOURCES ...] [TIMEOUT seconds] [LAUNCHER command...]
#                [ROWS function:row...])
# Builds tests/<area>/tst_<Name>.cpp and registers "<area>.<Name>" with CTest;
# a LAUNCHER runs the test executable as its last argument. With ROWS, each
# row of a data-driven function is registered on its own instead, as
# "<area>.<Name>.<row>": a process of its own, run beside the others.
function(zuvel_add_test area name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES;LAUNCHER;ROWS" ${ARGN})
    set(target tst_${area}_${name})
    string(REPLACE "/" "_" target "${target}")
    qt_add_executable(${target} tst_${name}.cpp ${ARG_SOURCES})
    # Tests start on an in-memory keychain (never the shared desktop keyring).
    target_link_libraries(${target} PRIVATE zuvel::settings Qt6::Test ${ARG_LIBS} zuvel_test_keychain)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
    zuvel_test_code(${target})
    # A test's moc output is in its source (tst_<Name>.moc); this file is
    # empty and would only pay for loading the precompiled header.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    string(REPLACE "/" "." testname "${area}.${name}")
    set(testnames "")
    if(ARG_ROWS)
        foreach(row IN LISTS ARG_ROWS)
            string(REGEX REPLACE "^[^:]*:" "" tag "${row}")
            add_test(NAME ${testname}.${tag} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}> "${row}")
            list(APPEND testnames ${testname}.${tag})
        endforeach()
    elseif(ARG_LAUNCHER)
        add_test(NAME ${testname} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}>)
        set(testnames ${testname})
    else()
        add_test(NAME ${testname} COMMAND ${target})
        set(testnames ${testname})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${testnames} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    zuvel_test_cost(${testnames} PROGRAMS ${target})
endfunction()

# zuvel_test_cost(<test>... [PROGRAMS <target>...])
# Gives the tests their COST from ZUVEL_TEST_COSTS (tests/CMakeLists.txt),
# where they have one; called in the folder that adds them. A test of a
# minute or more is labelled "long", and the programs it runs (PROGRAMS)
# are built by zuvel_long_tests, so that scripts/test can start it beside
# the rest of the build.
function(zuvel_test_cost)
    cmake_parse_arguments(ARG "" "" "PROGRAMS" ${ARGN})
    foreach(test IN LISTS ARG_UNPARSED_ARGUMENTS)
        foreach(entry IN LISTS ZUVEL_TEST_COSTS)
            if(entry MATCHES "^([^ ]+) ([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL test)
                set_tests_properties(${test} PROPERTIES COST ${CMAKE_MATCH_2})
                if(CMAKE_MATCH_2 GREATER_EQUAL 60)
                    set_property(TEST ${test} APPEND PROPERTY LABELS long)
                    add_dependencies(zuvel_long_tests ${ARG_PROGRAMS})
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(zuvel_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
