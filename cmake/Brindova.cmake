# Shared helpers for the project's CMake files.

macro(brindova_add_present_subdirs)
    foreach(_dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
            add_subdirectory(${_dir})
        endif()
    endforeach()
endmacro()

# brindova_add_test(<name> SOURCES ... LIBS ... [QT_OFFSCREEN])
# The shared test main (tests/support) gives every run private settings and data folders;
# QT_OFFSCREEN: the test also needs a Qt application, which that main makes;
# NO_QT: the libraries without Qt (controller library, port layer) keep GoogleTest's own main.
# BRINDOVA_SOURCE_DIR is defined for the test's sources (the project's folder).
# One GoogleTest executable per library.
function(brindova_add_test name)
    cmake_parse_arguments(ARG "QT_OFFSCREEN;NO_QT" "" "SOURCES;LIBS" ${ARGN})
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
    target_compile_definitions(${name} PRIVATE BRINDOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # One CTest entry per test executable: its cases share one process, so a fixture database
    # built once serves them all. Every test runs without a display; windows draw offscreen.
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
