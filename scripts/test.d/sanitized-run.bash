# Shared by the sanitizer runs (sourced, not run by test.sh): builds the controller library, its
# port layer, the message queues and the line emulator (no Qt, no benchmarks) with a sanitizer,
# in a build directory of its own, and runs their tests.
# sanitized_run NAME "COMPILER FLAGS" [VARIABLE=VALUE for the tests...]
sanitized_run() {
    local name=$1 flags=$2
    shift 2
    cd "$(dirname "${BASH_SOURCE[0]}")/../.."
    local build=build/$name
    local jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRINDOVA_TELVEX_ONLY=ON -DBRINDOVA_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        >/dev/null
    cmake --build "$build" -j "$jobs"
    cd "$build"
    env "$@" ctest --output-on-failure -j "$jobs" --timeout 300
}
