#!/usr/bin/env bash
# Times `sovmonctl set` of one key against `sysctl -w` of one key, side by
# side. Both run inside a sandbox (scripts/sandbox --core) and in a private
# network namespace (unshare --net), where sysctl writes the namespace's own
# net.ipv4.ip_forward: the host's kernel settings are never changed. Each run
# of either changes its value (LAN retry 20 <-> 21, ip_forward 0 <-> 1), so
# both really write. The two run in turn, the first of a pair alternating;
# the figures are medians of wall milliseconds, and the ratio is the median
# of the ratios of each pair. Needs root and a build (scripts/build).
#
# With --same each run gives the value already there (LAN retry 20,
# ip_forward 0): a set that finds nothing to change and writes nothing.
# With --journal both run beside a private systemd-journald
# (tests/audit/with_journal.sh), as on a server where the journal runs:
# each changed key of a set is then recorded in that journal.
#
#   bench/sovmonctl_set.sh [--runs N] [--stage DIR] [--same] [--journal]
#
# Figures, ratio sovmonctl / sysctl (this machine: 15 cores shared with other
# builds, so two runs of one build differ by up to about 0.4; each figure is
# one run of the script, the builds run in turn):
#
#                                              changed    --same   --journal
#   before: the stand-in's libraries export      2.9-3.3  2.1-2.4   2.9-3.9
#     their C++ (400 names), libsystemd linked
#   the stand-in exports C names only            2.6-2.7
#   and libsystemd loaded at the first entry     2.3-2.7
#     sent to a running journal
#   and --help text made only for --help         2.5-2.8  1.4-1.7   2.7-3.9
#
# What one `sovmonctl set lan retry=20` (unchanged) costs, before -> after:
# 2.90 -> 1.25 million instructions (callgrind; ld.so's symbol lookups were
# most of them), 2045 -> 752 symbol and 9982 -> 6543 relative relocations
# (LD_DEBUG=statistics), 245 -> 176 page faults, 14 -> 7 objects loaded;
# wall time of the process alone 2.0 -> 1.4-1.5 ms, sysctl 0.8-0.9 ms.
# A changed set spends about 1 ms more in the registry store's durable
# write (its temporary file, fdatasync, rename and directory fsync), and
# beside a journal about 0.5 ms more in loading libsystemd for the entry.
# Tried and left out: -z pack-relative-relocs (no difference), --gc-sections
# (text 1.7 -> 1.3 MB, no difference beyond the noise), -z noseparate-code
# (about 0.08 ms less, but it gives up the separate code segment of the
# hardening flags).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
agent_dir=${SOV_AGENT_DIR:-/opt/mirovan/sorvane_hw}
runs=41
stage="$here/../build/stage$agent_dir"
journal=()
step=1

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --stage) stage=$2; shift 2 ;;
    --same) step=0; shift ;;
    --journal) journal=(bash "$here/../tests/audit/with_journal.sh"); shift ;;
    -h|--help) awk '/^#   bench\// { last = 1 } NR > 1 { sub(/^# ?/, ""); print } last { exit }' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "sovmonctl_set.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
. "$here/scratch_tree.sh"
scratch_tree sovmonctl_set.sh sovmonctl unshare sysctl sort awk

cat > "$work/inside.sh" <<EOF
set -euo pipefail
ctl="$agent_dir/bin/sovmonctl"
# The namespace is new: its ip_forward is this namespace's alone.
[ "\$(readlink /proc/self/ns/net)" != "$(readlink /proc/self/ns/net)" ] || { echo "not in a private network namespace" >&2; exit 1; }
ms() { local t0=\$EPOCHREALTIME; "\$@" > /dev/null; awk -v a="\$t0" -v b="\$EPOCHREALTIME" 'BEGIN { printf "%.3f", (b - a) * 1000 }'; }
# The warm-up ends on the values the first run does not give (or, with
# --same, gives again).
for i in 2 3 4; do "\$ctl" set lan retry=\$((20 + i % 2 * $step)); sysctl -q -w net.ipv4.ip_forward=\$((i % 2 * $step)); done > /dev/null
for i in \$(seq $runs); do
  v=\$((i % 2 * $step))
  if [ \$((i % 2)) -eq 0 ]; then
    s=\$(ms "\$ctl" set lan retry=\$((20 + v))); k=\$(ms sysctl -q -w net.ipv4.ip_forward=\$v)
  else
    k=\$(ms sysctl -q -w net.ipv4.ip_forward=\$v); s=\$(ms "\$ctl" set lan retry=\$((20 + v)))
  fi
  echo "\$s \$k" >> "$work/times"
done
[ "\$("\$ctl" show lan | awk '\$1 == "lan.retry" { print \$2 }')" = \$((20 + $runs % 2 * $step)) ] || { echo "the last set was not stored" >&2; exit 1; }
EOF
"$here/../scripts/sandbox" --agent-dir "$agent_dir" --tree "$tree" --core -- unshare --net "${journal[@]}" bash "$work/inside.sh"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$runs side-by-side runs each after 3 warm-up runs$([ $step = 1 ] || echo ", the same value each time")${journal:+, beside a journal}"
printf 'sovmonctl set lan retry=N:           median %.2f ms wall\n' "$(awk '{ print $1 }' "$work/times" | median)"
printf 'sysctl -w net.ipv4.ip_forward=N:     median %.2f ms wall\n' "$(awk '{ print $2 }' "$work/times" | median)"
printf 'ratio sovmonctl / sysctl: %.2f (median of the pairs)\n' "$(awk '{ print $1 / $2 }' "$work/times" | median)"
