# One short run of a benchmark program, as the test of brindova_bench_short_run makes it:
#   cmake -DPROGRAM=<program> -DARGUMENTS=<a|b|...> -DREPORT=<json file> -P ShortRun.cmake
# in the environment's short mode. Fails when the program does not end with 0 (an abort, an
# uncaught exception, a signal), when its report holds no benchmark, or when a benchmark ended
# with an error. What the program prints goes to the test's output.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
file(REMOVE "${REPORT}")
execute_process(
    COMMAND "${PROGRAM}" ${arguments} --benchmark_min_time=0.001 "--benchmark_out=${REPORT}"
            --benchmark_out_format=json
    RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
    file(REMOVE "${REPORT}")
    message(FATAL_ERROR "${PROGRAM} ended with: ${result}")
endif()
if(NOT EXISTS "${REPORT}")
    message(FATAL_ERROR "${PROGRAM} wrote no report")
endif()
file(READ "${REPORT}" report)
file(REMOVE "${REPORT}")
string(JSON count ERROR_VARIABLE bad LENGTH "${report}" benchmarks)
if(NOT bad STREQUAL "NOTFOUND" OR count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} reported no benchmark")
endif()
set(failed "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${report}" benchmarks ${i} name)
    string(JSON error ERROR_VARIABLE none GET "${report}" benchmarks ${i} error_occurred)
    if(error STREQUAL "ON" OR error STREQUAL "true")
        string(JSON why ERROR_VARIABLE none GET "${report}" benchmarks ${i} error_message)
        list(APPEND failed "${name}: ${why}")
    endif()
endforeach()
if(failed)
    list(JOIN failed "\n  " text)
    message(FATAL_ERROR "benchmarks that ended with an error:\n  ${text}")
endif()
message(STATUS "${count} benchmarks ran")
