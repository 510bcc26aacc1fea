#!/usr/bin/env bash
# Times volrecfix on a file-system log of many records against cp of the same
# file and measures both programs' peak memory (GNU time). The two run in
# turn, side by side, so that load from others on the machine falls on both
# alike; the figures are medians, and the ratio is the median of the ratios
# of each side-by-side pair. Runs the staged install in a sandbox over a
# scratch tree under /tmp, so it needs root (or user namespaces) and a build
# (scripts/build).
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
    -h|--help) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "volrecfix.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
. "$here/scratch_tree.sh"
scratch_tree volrecfix.sh volrecfix /usr/bin/time sort awk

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
# One run: wall ms and CPU ms (user + system) of the command. "times" (a
# builtin, so no child of its own) gives the shell's children's CPU time.
one() {
  local t0 t1
  times > "$work/cpu0"; t0=\$EPOCHREALTIME
  "\$@" > /dev/null
  t1=\$EPOCHREALTIME; times > "$work/cpu1"
  awk -v w0="\$t0" -v w1="\$t1" '
    function ms(s,  a) { split(s, a, /[ms]/); return a[1] * 60000 + a[2] * 1000 }
    FNR == 2 { c[FILENAME] = ms(\$1) + ms(\$2) }
    END { printf "%.3f %.0f ", (w1 - w0) * 1000, c[ARGV[2]] - c[ARGV[1]] }' "$work/cpu0" "$work/cpu1"
}
for i in 1 2; do "$bin" > /dev/null; cp "$in_log" "$in_log.copy"; done
for i in \$(seq $runs); do
  # Both write new files: emptying a file still being written back to disk
  # from the run before can wait for the disk, a cost of the bench and not
  # of either program.
  rm -f "$in_log.n" "$in_log.copy"
  # Alternate which goes first, so neither always follows the other's writes.
  if [ \$((i % 2)) -eq 0 ]; then
    one "$bin" > "$work/v"; one cp "$in_log" "$in_log.copy" > "$work/c"
  else
    one cp "$in_log" "$in_log.copy" > "$work/c"; one "$bin" > "$work/v"
  fi
  echo "\$(cat "$work/v" "$work/c")" >> "$work/times"
done
/usr/bin/time -f %M -o "$work/mem.volrecfix" "$bin" > /dev/null
/usr/bin/time -f %M -o "$work/mem.cp" cp "$in_log" "$in_log.copy"
EOF
"$here/../scripts/sandbox" --agent-dir "$agent_dir" --tree "$tree" -- bash "$work/inside.sh"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$1" '{ print $c }' "$work/times" | median; }
echo "log: $records records, $size bytes; $runs side-by-side runs each after 2 warm-up runs"
# Wall time suffers from other load on the machine; CPU time (user + system)
# much less.
printf 'volrecfix: median %.1f ms wall, %s ms CPU (user + system)\n' "$(col 1)" "$(col 2)"
printf 'cp:        median %.1f ms wall, %s ms CPU (user + system)\n' "$(col 3)" "$(col 4)"
printf 'ratio volrecfix / cp: %.2f wall, %.2f CPU (medians of the pairs)\n' \
  "$(awk '{ print $1 / $3 }' "$work/times" | median)" \
  "$(awk '$4 > 0 { print $2 / $4 }' "$work/times" | median)"
for c in volrecfix cp; do
  echo "$c: peak memory $(( $(cat "$work/mem.$c") / 1024 )) MiB ($(cat "$work/mem.$c") KiB max RSS)"
done
