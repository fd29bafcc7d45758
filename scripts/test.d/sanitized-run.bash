# Shared by the sanitizer and fuzz runs (sourced, not run by test.sh): builds with a sanitizer in
# a build directory of its own and runs the tests there.
# What is built is the controller library, its port layer, the message queues and the line
# emulator (no Qt, no benchmarks) by the default compiler, unless the array SANITIZED_CMAKE_ARGS
# gives other options (the whole suite, clang). BRINDOVA_JOBS caps the parallel jobs (all cores
# by default).

# The project's folder, known when this file is sourced, before any script changes folder.
sanitized_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# sanitized_build NAME "COMPILER FLAGS" [options of cmake --build...]
# Configures and builds build/NAME; the project's folder is the current one afterwards.
sanitized_build() {
    local name=$1 flags=$2
    shift 2
    cd "$sanitized_root"
    local scope=(-DBRINDOVA_TELVEX_ONLY=ON)
    if [ -n "${SANITIZED_CMAKE_ARGS+set}" ]; then
        scope=("${SANITIZED_CMAKE_ARGS[@]}")
    fi
    cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${scope[@]}" -DBRINDOVA_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        >/dev/null
    cmake --build "build/$name" -j "${BRINDOVA_JOBS:-$(nproc)}" "$@"
}

# sanitized_run NAME "COMPILER FLAGS" [VARIABLE=VALUE for the tests...]
sanitized_run() {
    local name=$1 flags=$2
    shift 2
    sanitized_build "$name" "$flags"
    cd "build/$name"
    env "$@" ctest --output-on-failure -j "${BRINDOVA_JOBS:-$(nproc)}" --timeout 600
}
