#!/usr/bin/env bash
# scripts/format-check: a file in the layout of .clang-format passes, one
# that is not fails and is named, with the place; one bad file among good
# ones fails the run.
#   format_check_test.sh <path of scripts/format-check>
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-format-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'int f() { return 1; }\n\nint g(int a)\n{\n    int b = a + 1;\n    return b;\n}\n' >"$work/good.cpp"
printf '#pragma once\nint  f( );\n' >"$work/bad.h"
printf 'void g()\n{\n  if (true) return;\n}\n' >"$work/indent.cpp"

failed=0
# name | files | expected status | text the output must hold
while IFS='|' read -r name files expected wanted; do
  read -ra args <<<"$files"
  status=0
  out=$(cd "$work" && bash "$script" "${args[@]}" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected"$'\n'"$out"
    failed=1
  elif ! grep -qF -- "$wanted" <<<"$out"; then
    echo "FAIL $name: no '$wanted' in"$'\n'"$out"
    failed=1
  else
    echo "ok   $name"
  fi
done <<EOF_CASES
in the layout|$work/good.cpp|0|1 files in the layout
spacing|$work/bad.h|1|bad.h:2:4: error: code should be clang-formatted
indent of two, statement on the if's line|$work/indent.cpp|1|indent.cpp:3:
one bad among good|$work/good.cpp $work/bad.h $work/good.cpp|1|format-check: not in the layout
EOF_CASES
exit "$failed"
