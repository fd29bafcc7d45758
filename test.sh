#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
JOBS=$(nproc)
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDOVA_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Extra runs (sanitizers) register themselves in scripts/test.d/.
for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] && bash "$extra"
done
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 600
# The tests of the files the program writes and reads (reports, exports, fiscal emulators,
# payments, settings) again under the Russian locale the centres run, where the C library writes
# a decimal comma.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --output-on-failure -j "$JOBS" --timeout 600 -L locale
