# Shared helpers for the project's CMake files.

macro(brindova_add_present_subdirs)
    foreach(_dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
            add_subdirectory(${_dir})
        endif()
    endforeach()
endmacro()

# brindova_add_test(<name> SOURCES ... LIBS ... [QT_OFFSCREEN])
# BRINDOVA_SOURCE_DIR is defined for the test's sources (the project's folder).
# One GoogleTest executable per library; its cases are registered with CTest one by one.
function(brindova_add_test name)
    cmake_parse_arguments(ARG "QT_OFFSCREEN" "" "SOURCES;LIBS" ${ARGN})
    if(NOT BRINDOVA_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE BRINDOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Every test runs without a display; windows are drawn offscreen.
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
