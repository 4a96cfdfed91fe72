#!/usr/bin/env bash
# Builds and runs every test twice: the normal build (warnings as errors) and
# an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

jobs=$(nproc)
for preset in dev asan-ubsan; do
  echo "== $preset ==" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset "$preset" -j "$jobs"
done

# The kit and quorvel-cli still build where Qt is left out.
echo "== cli-only ==" >&2
cmake --preset cli-only >/dev/null
cmake --build --preset cli-only -j "$jobs"
