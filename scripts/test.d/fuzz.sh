#!/usr/bin/env bash
# libFuzzer runs of the controller library's text and frame codecs and reply reader and of the
# emulator's readers (telvex/fuzz), with AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang in a build directory of their own. Each target starts from the seeds it carries and
# runs for FUZZ_SECONDS (default 10) with a per-input timeout of FUZZ_INPUT_TIMEOUT seconds
# (default 5). Findings stay in build/fuzz/findings/<target>.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-10}
per_input=${FUZZ_INPUT_TIMEOUT:-5}
build=build/fuzz
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBRINDOVA_TELVEX_ONLY=ON -DBRINDOVA_BENCH=OFF -DBRINDOVA_TESTS=OFF -DBRINDOVA_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$jobs"
for program in "$build"/telvex/fuzz/fuzz_*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    corpus=$(mktemp -d)
    findings="$build/findings/$name"
    mkdir -p "$findings"
    TELVEX_FUZZ_SEEDS_DIR="$corpus" "$program"
    echo "== $name: ${seconds}s"
    log="$findings/run.log"
    set +e
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
        "$program" "$corpus" -max_total_time="$seconds" -timeout="$per_input" \
        -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1
    status=$?
    set -e
    grep -E "^(stat::number_of_executed_runs|stat::peak_rss)|ERROR|SUMMARY|^Done" "$log" || true
    rm -rf "$corpus"
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $name failed (status $status); see $log and the input in $findings" >&2
        exit 1
    fi
done
