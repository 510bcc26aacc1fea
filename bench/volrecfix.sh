#!/usr/bin/env bash
# Times volrecfix on a file-system log of many records against cp of the same
# file (median of repeated runs, hyperfine) and measures both programs' peak
# memory (GNU time). Runs the staged install in a sandbox, so it needs root
# (or user namespaces) and a build (scripts/build).
#
#   bench/volrecfix.sh [--records N] [--runs N] [--stage DIR]
#
# The log is in the 4096 layout (52 + N x 8332 bytes). Every path fills its
# field without a NUL, the worst case for the conversion: 254 characters are
# copied for each path.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
agent_dir=${SOV_AGENT_DIR:-/opt/mirovan/sorvane_hw}
records=10000
runs=15
stage="$here/../build/stage$agent_dir"

while [ $# -gt 0 ]; do
  case "$1" in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --stage) stage=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "volrecfix.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "volrecfix.sh: needs $tool" >&2; exit 2; }
done
[ -x "$stage/bin/volrecfix" ] || { echo "volrecfix.sh: no staged volrecfix in $stage (build first)" >&2; exit 2; }

work=$(mktemp -d /tmp/sov-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
"$here/../scripts/sandbox" --stage "$stage" --agent-dir "$agent_dir" --tree "$tree" --init-only >/dev/null

# Header: 8 bytes, the record count (little-endian), 40 bytes; then the
# general table (zeros) and the path table.
le32() {
  local n=$1
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $(((n >> 8) & 255)))"
  printf "\\x$(printf %02x $(((n >> 16) & 255)))\\x$(printf %02x $(((n >> 24) & 255)))"
}
log="$tree/log/SOVFs.log"
{
  printf 'FSLOGHDR'
  le32 "$records"
  head -c 40 /dev/zero
  head -c $((records * 108)) /dev/zero
  head -c $((records * 8224)) /dev/zero | tr '\0' 'a'
} > "$log"
size=$(stat -c %s "$log")
[ "$size" -eq $((52 + records * 8332)) ] || { echo "volrecfix.sh: log of $size bytes, not as planned" >&2; exit 1; }

bin="$agent_dir/bin/volrecfix"
in_log="$agent_dir/log/SOVFs.log"
cat > "$work/inside.sh" <<EOF
set -euo pipefail
"$bin" > /dev/null
[ "\$(stat -c %s "$in_log.n")" -eq $((52 + records * 648)) ] || { echo "volrecfix wrote a wrong size" >&2; exit 1; }
hyperfine --shell=none --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  --command-name volrecfix "$bin" \
  --command-name cp "cp $in_log $in_log.copy" > /dev/null
/usr/bin/time -f %M -o "$work/mem.volrecfix" "$bin" > /dev/null
/usr/bin/time -f %M -o "$work/mem.cp" cp "$in_log" "$in_log.copy"
EOF
"$here/../scripts/sandbox" --agent-dir "$agent_dir" --tree "$tree" -- bash "$work/inside.sh"

echo "log: $records records, $size bytes; $runs runs each after 2 warm-up runs"
# Wall time suffers from other load on the machine; CPU time (user + system)
# much less.
jq -r 'def ms: . * 10000 | round / 10;
  .results[] | "\(.command): median \(.median | ms) ms wall (min \(.min | ms), max \(.max | ms)); mean CPU \(.user | ms) ms user + \(.system | ms) ms system"' "$work/times.json"
for c in volrecfix cp; do
  echo "$c: peak memory $(( $(cat "$work/mem.$c") / 1024 )) MiB ($(cat "$work/mem.$c") KiB max RSS)"
done
