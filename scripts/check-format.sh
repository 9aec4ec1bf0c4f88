#!/usr/bin/env bash
# Fails when a C++ source file of the repository is not formatted by
# .clang-format; `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
report="$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1)" && status=0 || status=$?
if [ "$status" -eq 0 ]; then
  echo "format: every source file is formatted"
  exit 0
fi
printf '%s\n' "$report" | grep -E ": error:" | cut -d: -f1 | sort -u | sed 's/^/format: not formatted: /' >&2 || true
echo "format: run clang-format -i on these files" >&2
exit 1
