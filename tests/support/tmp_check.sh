#!/usr/bin/env bash
# Every test makes its temporary files in one directory of the build
# (TMPDIR), its own and those of the programs it runs, and must remove them
# again, whichever way it ends.
#   tmp_check.sh before DIR   records the entries there now
#   tmp_check.sh after DIR    fails naming every entry added since
set -euo pipefail
mode=$1
dir=$2
listing=$dir.before
list() { find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }
case "$mode" in
  before)
    mkdir -p "$dir"
    list > "$listing" ;;
  after)
    [ -f "$listing" ] || { echo "tmp_check: no listing from before the run ($listing)" >&2; exit 1; }
    left=$(list | comm -13 "$listing" -)
    if [ -n "$left" ]; then
      echo "the test run left these in $dir:" >&2
      printf '%s\n' "$left" >&2
      exit 1
    fi ;;
  *) echo "usage: tmp_check.sh before|after DIR" >&2; exit 2 ;;
esac
