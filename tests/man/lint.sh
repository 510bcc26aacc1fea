#!/usr/bin/env bash
# Checks the manual pages with mandoc's linter: any message at warning level
# or above fails. Arguments: the generated pages.
set -euo pipefail
if ! command -v mandoc >/dev/null; then
  echo "man lint: mandoc is not installed (scripts/deps installs it)" >&2
  exit 1
fi
[ $# -gt 0 ] || { echo "man lint: no pages given" >&2; exit 1; }
# All pages in one run, so that their cross references resolve to each other.
# mandoc's notes about the host's own manual database go to standard error and
# do not count; its findings go to standard output.
status=0
out=$(mandoc -T lint -W warning "$@" 2>/dev/null) || status=$?
if [ -n "$out" ] || [ "$status" -ne 0 ]; then
  printf '%s\n' "$out"
  echo "man lint: mandoc exit status $status" >&2
  exit 1
fi
# Each page must also render, with its name and every section heading.
for page in "$@"; do
  text=$(mandoc -T ascii "$page" | col -b)
  for heading in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' EXAMPLES; do
    if ! grep -q "^$heading\$" <<<"$text"; then
      echo "man lint: $page has no $heading section" >&2
      exit 1
    fi
  done
done
echo "man lint: $# pages clean"
