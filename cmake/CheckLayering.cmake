# Checks that the includes of the sources under SOURCE_DIR point down the
# layers (docs/SCENES.md, "Layers and includes"):
#
#   platform  <-  core  <-  network, kit  <-  shell, scenes  <-  main.cpp
#
# - platform includes platform; core adds core; network and kit add
#   themselves (never each other);
# - the shell and the scenes include every layer below them;
# - a scene never includes the shell;
# - a file includes another scene only through that scene's hand-over header
#   (scenes/<Scene>/<Name>HandOver.h), and inside scenes/ only a router does.
#
# An include counts in every form the compiler reads: "layer/…", <layer/…>,
# and a path relative to the including file ("../../shell/…").
#
#   cmake -DSOURCE_DIR=<src> -P CheckLayering.cmake
#
# Prints one line per wrong include and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayering: SOURCE_DIR must name the source folder")
endif()

set(_below_platform platform)
set(_below_core core platform)
set(_below_network network core platform)
set(_below_kit kit core platform)
set(_below_app kit network core platform)

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT _files)

set(_violations 0)
foreach(_file IN LISTS _files)
    string(REPLACE "/" ";" _parts "${_file}")
    list(LENGTH _parts _depth)
    list(GET _parts 0 _layer)
    set(_scene "")
    if(_layer STREQUAL "scenes" AND _depth GREATER 2)
        list(GET _parts 1 _scene)
    endif()
    get_filename_component(_name "${_file}" NAME_WE)

    if(_depth EQUAL 1)
        set(_allowed shell ${_below_app})          # main.cpp
    elseif(_layer STREQUAL "platform" OR _layer STREQUAL "core" OR _layer STREQUAL "network"
           OR _layer STREQUAL "kit")
        set(_allowed ${_below_${_layer}})
    elseif(_layer STREQUAL "shell")
        set(_allowed shell ${_below_app})
    elseif(_layer STREQUAL "scenes")
        set(_allowed ${_below_app})
    else()
        continue()
    endif()

    get_filename_component(_dir "${_file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(_line IN LISTS _lines)
        if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<([^>]*)>|\"([^\"]*)\")")
            continue()
        endif()
        set(_written "${CMAKE_MATCH_1}")
        set(_target "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
        set(_as_written "${_target}")
        # Where the compiler finds it: a quoted name first beside the file
        # (always so for "./" and "../"), then, like a bracketed one, under
        # the source folder, which is the include path.
        set(_beside FALSE)
        if(_written MATCHES "^\"")
            if(_target MATCHES "^\\.\\.?/" OR EXISTS "${SOURCE_DIR}/${_dir}/${_target}")
                set(_beside TRUE)
            elseif(NOT _target MATCHES "/")
                continue()                         # generated files (moc, resources)
            endif()
        endif()
        if(_beside AND _dir)
            set(_target "${_dir}/${_target}")
        endif()
        cmake_path(NORMAL_PATH _target)
        if(_target MATCHES "^\\.\\./")
            continue()                             # outside the sources
        endif()
        string(REPLACE "/" ";" _target_parts "${_target}")
        list(LENGTH _target_parts _target_depth)
        if(_target_depth LESS 2)
            continue()                             # the standard library, Qt, main.cpp's folder
        endif()
        list(GET _target_parts 0 _target_layer)
        if(_target STREQUAL _as_written)
            set(_shown "${_written}")
        else()
            set(_shown "${_written} (${_target})")
        endif()

        set(_wrong "")
        if(_target_layer STREQUAL "scenes")
            list(GET _target_parts 1 _target_scene)
            get_filename_component(_target_name "${_target}" NAME_WE)
            if(_layer STREQUAL "scenes" AND _target_scene STREQUAL _scene)
                # the scene's own files
            elseif(NOT _target_name MATCHES "HandOver$")
                set(_wrong "another scene's internals (only its hand-over header)")
            elseif(_layer STREQUAL "scenes" AND NOT _name MATCHES "Router$")
                set(_wrong "another scene outside the router")
            elseif(NOT (_layer STREQUAL "scenes" OR _layer STREQUAL "shell"))
                set(_wrong "a scene from below the scenes")
            endif()
        elseif(_target_layer STREQUAL "platform" OR _target_layer STREQUAL "core"
               OR _target_layer STREQUAL "network" OR _target_layer STREQUAL "kit"
               OR _target_layer STREQUAL "shell")
            if(NOT _target_layer IN_LIST _allowed)
                set(_wrong "an upper or side layer (${_target_layer})")
            endif()
        endif()

        if(_wrong)
            message("${_file}: includes ${_shown}: ${_wrong}")
            math(EXPR _violations "${_violations} + 1")
        endif()
    endforeach()
endforeach()

if(_violations GREATER 0)
    message(FATAL_ERROR "${_violations} include(s) against the layering")
endif()
list(LENGTH _files _count)
message(STATUS "layering: ${_count} files, includes point down")
