#!/usr/bin/env bash
# Every C and C++ file the project tracks is formatted by the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
