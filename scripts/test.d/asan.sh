#!/usr/bin/env bash
# The whole suite built by clang with AddressSanitizer and UndefinedBehaviorSanitizer and run with
# leak checks on, in a build directory of its own. Undefined behaviour stops its test, except the
# kinds forgiven for the code named in ubsan.supp; the only leaks forgiven are the one-time
# allocations of libraries outside the project named in lsan.supp, so a leak in our code fails
# the run.
#
# intercept_tls_get_addr=0: this runtime's leak check at exit, scanning the dynamic thread-local
# storage of libraries loaded and unloaded again (plug-ins), reads stale entries and crashes now
# and then under load; without it that storage is not scanned.
set -euo pipefail
source "$(dirname "$0")/sanitized-run.bash"
here="$(cd "$(dirname "$0")" && pwd)"
SANITIZED_CMAKE_ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
sanitized_run asan-ubsan \
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=alignment -fno-omit-frame-pointer" \
    ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 strict_init_order=1 intercept_tls_get_addr=0" \
    LSAN_OPTIONS="suppressions=$here/lsan.supp print_suppressions=0" \
    UBSAN_OPTIONS="suppressions=$here/ubsan.supp print_stacktrace=1 halt_on_error=1"
