#!/usr/bin/env bash
# AddressSanitizer run, with leak checks, of the controller library, its port layer, the message
# queues and the line emulator (no Qt, no benchmarks), in a build directory of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=build/asan
JOBS=$(( $(nproc) < 8 ? $(nproc) : 8 ))
FLAGS="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDOVA_TELVEX_ONLY=ON -DBRINDOVA_BENCH=OFF \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" \
    >/dev/null
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 strict_init_order=1" \
    ctest --output-on-failure -j "$JOBS" --timeout 300
