# Shared helpers for the project's CMake files.

# Adds each listed folder; a folder without its CMakeLists.txt is an error, so a misspelt or
# half-deleted folder never silently drops its targets and tests from the build.
macro(brindova_add_subdirs)
    foreach(_dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_dir} has no CMakeLists.txt")
        endif()
        add_subdirectory(${_dir})
    endforeach()
endmacro()

# brindova_add_test(<name> SOURCES ... LIBS ... [DEFINES ...] [DEPENDS ...] [LABELS ...]
#                   [QT_OFFSCREEN|NO_QT])
# DEFINES: compile definitions of the test's sources; DEPENDS: targets (programs, plug-ins) the
# test runs or loads, built before it; LABELS: CTest labels (`locale`: the test writes or reads
# files with numbers, and test.sh runs it again under the Russian locale).
# The shared test main (tests/support) gives every run private settings and data folders;
# QT_OFFSCREEN: the test also needs a Qt application, which that main makes;
# NO_QT: the libraries without Qt (controller library, port layer) keep GoogleTest's own main.
# BRINDOVA_SOURCE_DIR is defined for the test's sources (the project's folder).
# One GoogleTest executable per library.
function(brindova_add_test name)
    cmake_parse_arguments(ARG "QT_OFFSCREEN;NO_QT" "" "SOURCES;LIBS;DEFINES;DEPENDS;LABELS" ${ARGN})
    if(NOT BRINDOVA_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_NO_QT)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    elseif(ARG_QT_OFFSCREEN)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} brindova_qt_test_main GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} brindova_test_main GTest::gmock)
    endif()
    target_compile_definitions(${name} PRIVATE BRINDOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                ${ARG_DEFINES})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    # One CTest entry per test executable: its cases share one process, so a fixture database
    # built once serves them all. Every test runs without a display; windows draw offscreen.
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# ---------------------------------------------------------------- fuzz targets

option(BRINDOVA_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)
set(BRINDOVA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# brindova_add_fuzz_target(<name> SOURCES ... LIBS ... [INCLUDES ...])
# A fuzz target defines LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize) over one
# decoder of outside input. Its seed corpus is committed in corpus/<name>/ beside it; a libFuzzer
# dictionary <name>.dict there is used when present. With BRINDOVA_FUZZ (a clang build with
# -fsanitize=fuzzer-no-link) the target is a libFuzzer program; otherwise a plain program that
# runs each file it is given. Either way CTest replays the whole corpus (test <name>_corpus,
# label "fuzz"), and build/<dir>/fuzz-targets.txt lists the targets for scripts/test.d/fuzz.sh.
function(brindova_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
    if(NOT BRINDOVA_TESTS AND NOT BRINDOVA_FUZZ)
        return()
    endif()
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(NOT IS_DIRECTORY ${corpus})
        message(FATAL_ERROR "fuzz target ${name} has no seed corpus in ${corpus}")
    endif()
    if(NOT TARGET brindova_fuzz_support)
        add_library(brindova_fuzz_support INTERFACE)
        target_include_directories(brindova_fuzz_support INTERFACE ${BRINDOVA_CMAKE_DIR}/fuzz)
        add_library(brindova_fuzz_replay STATIC ${BRINDOVA_CMAKE_DIR}/fuzz/FuzzReplayMain.cpp)
        add_custom_target(brindova_fuzz)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} brindova_fuzz_support)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    if(BRINDOVA_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set(replay -runs=0)
    else()
        target_link_libraries(${name} PRIVATE brindova_fuzz_replay)
        set(replay)
    endif()
    add_dependencies(brindova_fuzz ${name})
    add_test(NAME ${name}_corpus COMMAND ${name} ${replay} ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600 LABELS fuzz)
    set_property(GLOBAL APPEND PROPERTY BRINDOVA_FUZZ_LIST
        "${name}\t$<TARGET_FILE:${name}>\t${corpus}\t${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict")
endfunction()

# Writes the list of fuzz targets once every folder has added its own.
function(brindova_write_fuzz_list)
    get_property(list GLOBAL PROPERTY BRINDOVA_FUZZ_LIST)
    list(JOIN list "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
endfunction()
cmake_language(DEFER CALL brindova_write_fuzz_list)

# ---------------------------------------------------------------- layering

# brindova_forbid_links(<target> <forbidden target>...)
# Stops the configuration when the target reaches any of the forbidden targets through its link
# graph (directly or through the libraries it links), once every folder has added its targets.
function(brindova_forbid_links target)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _brindova_check_links [[${target}]] [[${ARGN}]])")
endfunction()

function(_brindova_real_target out name)
    set(real ${name})
    if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
            set(real ${aliased})
        endif()
    endif()
    set(${out} ${real} PARENT_SCOPE)
endfunction()

function(_brindova_check_links target forbidden)
    set(forbiddenReal)
    foreach(f ${forbidden})
        _brindova_real_target(r ${f})
        list(APPEND forbiddenReal ${r})
    endforeach()
    set(queue ${target})
    set(seen)
    set(path_${target} ${target})
    while(queue)
        list(POP_FRONT queue current)
        _brindova_real_target(real ${current})
        if(real IN_LIST seen OR NOT TARGET ${real})
            continue()
        endif()
        list(APPEND seen ${real})
        set(links)
        get_target_property(type ${real} TYPE)
        foreach(prop INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
            if(prop STREQUAL "LINK_LIBRARIES" AND type STREQUAL "INTERFACE_LIBRARY")
                continue()
            endif()
            get_target_property(more ${real} ${prop})
            if(more)
                list(APPEND links ${more})
            endif()
        endforeach()
        foreach(link ${links})
            # $<LINK_ONLY:x> and like wrappers name the library inside them.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
            if(link MATCHES "^\\$<" OR link MATCHES "^-")
                continue()
            endif()
            _brindova_real_target(linkReal ${link})
            if(linkReal IN_LIST forbiddenReal)
                message(FATAL_ERROR "${target} must not link ${link}, reached through: ${path_${current}} -> ${link}")
            endif()
            if(NOT DEFINED path_${link})
                set(path_${link} "${path_${current}} -> ${link}")
            endif()
            list(APPEND queue ${link})
        endforeach()
    endwhile()
endfunction()

# brindova_add_include_check(<test name> DIRS <source folder>... FORBIDDEN_DIRS <header folder>...)
# A test that fails when a source or header under DIRS includes a header of the same name as one
# in FORBIDDEN_DIRS ("shell/UOldVerDlg.h" matches <folder>/shell/UOldVerDlg.h, <QWidget> matches
# a QtWidgets folder's QWidget).
function(brindova_add_include_check name)
    cmake_parse_arguments(ARG "" "" "DIRS;FORBIDDEN_DIRS" ${ARGN})
    if(NOT BRINDOVA_TESTS)
        return()
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} "-DDIRS=${ARG_DIRS}" "-DFORBIDDEN_DIRS=${ARG_FORBIDDEN_DIRS}"
                     -P ${BRINDOVA_CMAKE_DIR}/CheckIncludes.cmake)
endfunction()
