#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says
# (exit status 1 and the differences when one is not), or with --fix rewrites
# the files that are not.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
mapfile -d '' files < <(find QuorvelKit Quorvel cli tests benchmarks fuzz tools \
  -path fuzz/corpus -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [[ ${1:-} == --fix ]]; then
  "$clang_format" -i "${files[@]}"
else
  "$clang_format" --dry-run --Werror "${files[@]}"
fi
