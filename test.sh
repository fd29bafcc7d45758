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
