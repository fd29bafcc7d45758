#!/usr/bin/env bash
# ThreadSanitizer run of the controller library, its port layer, the message queues and the
# line emulator (no Qt, no benchmarks), in a build directory of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=build/tsan
JOBS=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDOVA_TELVEX_ONLY=ON -DBRINDOVA_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    >/dev/null
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$JOBS" --timeout 300
