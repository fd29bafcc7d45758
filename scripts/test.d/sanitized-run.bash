# Shared by the sanitizer runs (sourced, not run by test.sh): builds with a sanitizer in a build
# directory of its own and runs the tests there.
# sanitized_run NAME "COMPILER FLAGS" [VARIABLE=VALUE for the tests...]
# What is built is the controller library, its port layer, the message queues and the line
# emulator (no Qt, no benchmarks) by the default compiler, unless the array SANITIZED_CMAKE_ARGS
# gives other options (the whole suite, clang). BRINDOVA_JOBS caps the parallel jobs (all cores
# by default).
sanitized_run() {
    local name=$1 flags=$2
    shift 2
    cd "$(dirname "${BASH_SOURCE[0]}")/../.."
    local build=build/$name
    local jobs=${BRINDOVA_JOBS:-$(nproc)}
    local scope=(-DBRINDOVA_TELVEX_ONLY=ON)
    if [ -n "${SANITIZED_CMAKE_ARGS+set}" ]; then
        scope=("${SANITIZED_CMAKE_ARGS[@]}")
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${scope[@]}" -DBRINDOVA_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        >/dev/null
    cmake --build "$build" -j "$jobs"
    cd "$build"
    env "$@" ctest --output-on-failure -j "$jobs" --timeout 600
}
