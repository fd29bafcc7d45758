#!/usr/bin/env bash
# Fuzzes every decoder of outside input (the fuzz targets of the libraries' fuzz/ folders) for a
# bounded time with libFuzzer, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz, starting from the committed corpora. The targets run side by side. A crash, a
# broken property, a leak, or one input taking longer than FUZZ_TIMEOUT seconds fails the run;
# the input is left in build/fuzz/artifacts/ and the target's log is printed. New inputs the
# fuzzer finds stay in build/fuzz/corpus/ (never in the committed corpora).
#
#   FUZZ_SECONDS=600 scripts/test.d/fuzz.sh fuzz_report_prepare   # one target, longer
#
# Without clang the run is skipped: the ordinary build replays every corpus file through CTest.
set -euo pipefail
source "$(dirname "$0")/sanitized-run.bash"
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
timeout=${FUZZ_TIMEOUT:-10}
# A fixed seed: every machine tries the same inputs in the same order, so CI meets what a run here met;
# FUZZ_SEED=0 lets libFuzzer pick a new one each run (for long hunts).
seed=${FUZZ_SEED:-1}
only=("$@")

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is not installed, fuzzing skipped (scripts/deps.sh installs it)"
    exit 0
fi

build=build/fuzz
SANITIZED_CMAKE_ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                      -DBRINDOVA_FUZZ=ON -DBRINDOVA_TESTS=OFF)
sanitized_build fuzz \
    "-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    --target brindova_fuzz

mkdir -p "$build/artifacts" "$build/logs"
export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: see asan.sh.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/test.d/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
names=()
pids=()
while IFS=$'\t' read -r name exe corpus dict; do
    [ -n "$name" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then
        continue
    fi
    mkdir -p "$build/corpus/$name"
    args=(-seed="$seed" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=8192
          -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-")
    [ -f "$dict" ] && args+=(-dict="$dict")
    "$exe" "${args[@]}" "$build/corpus/$name" "$corpus" >"$build/logs/$name.log" 2>&1 &
    names+=("$name")
    pids+=($!)
done <"$build/fuzz-targets.txt"

failed=()
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/${names[$i]}.log" |
            grep -o '[0-9]*$' || echo "?")
        echo "fuzz: ${names[$i]}: ${runs} inputs, no fault"
    else
        failed+=("${names[$i]}")
        echo "fuzz: ${names[$i]} FAILED; its log:"
        tail -n 60 "$build/logs/${names[$i]}.log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)"
    exit 1
fi
