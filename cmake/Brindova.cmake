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

# brindova_add_test(<name> SOURCES ... LIBS ... [DEFINES ...] [DEPENDS ...] [QT_OFFSCREEN|NO_QT])
# DEFINES: compile definitions of the test's sources; DEPENDS: targets (programs, plug-ins) the
# test runs or loads, built before it.
# The shared test main (tests/support) gives every run private settings and data folders;
# QT_OFFSCREEN: the test also needs a Qt application, which that main makes;
# NO_QT: the libraries without Qt (controller library, port layer) keep GoogleTest's own main.
# BRINDOVA_SOURCE_DIR is defined for the test's sources (the project's folder).
# One GoogleTest executable per library.
function(brindova_add_test name)
    cmake_parse_arguments(ARG "QT_OFFSCREEN;NO_QT" "" "SOURCES;LIBS;DEFINES;DEPENDS" ${ARGN})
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
endfunction()
