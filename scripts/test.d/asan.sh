#!/usr/bin/env bash
# AddressSanitizer run, with leak checks, of the controller library, its port layer, the message
# queues and the line emulator (no Qt, no benchmarks), in a build directory of its own.
set -euo pipefail
source "$(dirname "$0")/sanitized-run.bash"
sanitized_run asan "-fsanitize=address -fno-omit-frame-pointer" \
    ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 strict_init_order=1"
