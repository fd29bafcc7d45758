#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDOVA_TESTS=OFF -DBRINDOVA_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
exec "$BUILD/shell/app/brindova" "$@"
