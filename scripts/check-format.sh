#!/usr/bin/env bash
# Fails when a C++ source differs from .clang-format, naming each place;
# `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h'
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run --Werror
