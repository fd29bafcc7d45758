#!/usr/bin/env bash
# ThreadSanitizer run of the controller library, its port layer, the message queues and the
# line emulator (no Qt, no benchmarks), in a build directory of its own. Among the library's
# tests it runs, HandleStress has four threads open and close converter and controller handles
# over the line emulator at once.
set -euo pipefail
source "$(dirname "$0")/sanitized-run.bash"
sanitized_run tsan "-fsanitize=thread" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
