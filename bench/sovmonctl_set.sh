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
#   bench/sovmonctl_set.sh [--runs N] [--stage DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
agent_dir=${SOV_AGENT_DIR:-/opt/mirovan/sorvane_hw}
runs=41
stage="$here/../build/stage$agent_dir"

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --stage) stage=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sovmonctl_set.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in unshare sysctl sort awk; do
  command -v "$tool" >/dev/null || { echo "sovmonctl_set.sh: needs $tool" >&2; exit 2; }
done
[ -x "$stage/bin/sovmonctl" ] || { echo "sovmonctl_set.sh: no staged sovmonctl in $stage (build first)" >&2; exit 2; }

work=$(mktemp -d /tmp/sov-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
"$here/../scripts/sandbox" --stage "$stage" --agent-dir "$agent_dir" --tree "$tree" --init-only >/dev/null

cat > "$work/inside.sh" <<EOF
set -euo pipefail
ctl="$agent_dir/bin/sovmonctl"
# The namespace is new: its ip_forward is this namespace's alone.
[ "\$(readlink /proc/self/ns/net)" != "$(readlink /proc/self/ns/net)" ] || { echo "not in a private network namespace" >&2; exit 1; }
ms() { local t0=\$EPOCHREALTIME; "\$@" > /dev/null; awk -v a="\$t0" -v b="\$EPOCHREALTIME" 'BEGIN { printf "%.3f", (b - a) * 1000 }'; }
for i in 1 2 3; do "\$ctl" set lan retry=\$((20 + i % 2)); sysctl -q -w net.ipv4.ip_forward=\$((i % 2)); done > /dev/null
for i in \$(seq $runs); do
  v=\$((i % 2))
  if [ \$v -eq 0 ]; then
    s=\$(ms "\$ctl" set lan retry=\$((20 + v))); k=\$(ms sysctl -q -w net.ipv4.ip_forward=\$v)
  else
    k=\$(ms sysctl -q -w net.ipv4.ip_forward=\$v); s=\$(ms "\$ctl" set lan retry=\$((20 + v)))
  fi
  echo "\$s \$k" >> "$work/times"
done
[ "\$("\$ctl" show lan | awk '\$1 == "lan.retry" { print \$2 }')" = \$((20 + $runs % 2)) ] || { echo "the last set was not stored" >&2; exit 1; }
EOF
"$here/../scripts/sandbox" --agent-dir "$agent_dir" --tree "$tree" --core -- unshare --net bash "$work/inside.sh"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$runs side-by-side runs each after 3 warm-up runs"
printf 'sovmonctl set lan retry=N:           median %.2f ms wall\n' "$(awk '{ print $1 }' "$work/times" | median)"
printf 'sysctl -w net.ipv4.ip_forward=N:     median %.2f ms wall\n' "$(awk '{ print $2 }' "$work/times" | median)"
printf 'ratio sovmonctl / sysctl: %.2f (median of the pairs)\n' "$(awk '{ print $1 / $2 }' "$work/times" | median)"
