#!/usr/bin/env bash
# sovprodreg at growing numbers of linked products (by hand, as root):
# -l, -c and one more -i at each size, in one sandboxed tree per size, so the
# growth from the small sizes to the large ones shows in one run.
#   bench/prodreg.sh [sizes...]        (default: 10 100 1000 10000)
# Linking N products one -i at a time rewrites the whole state file N times
# (hours at 10,000 on a busy machine); with SOV_BENCH_SEED=1 only P1 is
# linked so, and the state of all N is written as those -i calls leave it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# An existing build (build/, or SOV_BUILD) is used as it is; else one is made.
build=${SOV_BUILD:-$here/../build}
[ -x "$build/stage${SOV_AGENT_DIR:-/opt/mirovan/sorvane_hw}/bin/sovprodreg" ] || build=$("$here/../scripts/build" "$build" | tail -n 1)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000 10000)
agent=${SOV_AGENT_DIR:-/opt/mirovan/sorvane_hw}
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-bench-prodreg.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The run inside the sandbox: N products linked through sovprodreg -i (not
# timed), then the timed commands, each as the user would type it.
cat >"$work/inner.sh" <<'INNER'
set -euo pipefail
n=$1; agent=$2; seed=$3
mkdir -p "$agent/inf"
linked=$n
[ "$seed" = 1 ] && linked=1
for i in $(seq 1 "$linked"); do
  f=$agent/inf/P$i.inf
  printf '[Product]\nName=P%s\nText1=P%s for HostWarden\nText2=Vendor\nLanguageID=1033\nProductNumber=42\nVersion=1.0\nReportTable=P%s/Events;P%s/Alerts\n' \
    "$i" "$i" "$i" "$i" >"$f"
  "$agent/bin/sovprodreg" -i "$f" >/dev/null
done
if [ "$seed" = 1 ]; then
  state=$agent/standin/products/state
  time=$(sed -n 's/^Time=//p' "$state" | head -n 1)
  awk -v n="$n" -v t="$time" 'BEGIN {
    print "# sov-format product-state 1"
    for (i = 1; i <= n; i++)
      printf "\n[Product]\nName=P%d\nManual=1\nTime=%s\nText1=P%d for HostWarden\nText2=Vendor\nLanguageID=1033\nProductNumber=42\nVersion=1.0\nReportTable=P%d/Events;P%d/Alerts\n", i, t, i, i, i
    for (i = 1; i <= n; i++)
      printf "\n[Linked]\nName=P%d\nManual=1\nTime=%s\nLanguageID=1033\nProductNumber=42\nText1=P%d for HostWarden\nText2=Vendor\nRemoveSource=\nSource=P%d/Events;P%d/Alerts\nPath=P%d/Events\nPath=P%d/Alerts\n", i, t, i, i, i, i, i
    for (i = 1; i <= n; i++)
      printf "\n[Entry]\nPath=P%d/Events\nProduct=P%d\nLanguageID=1033\n\n[Entry]\nPath=P%d/Alerts\nProduct=P%d\nLanguageID=1033\n", i, i, i, i
    printf "\n[Saved]\nName=RegisterPath\nPath=P%d/Events\nPath=P%d/Alerts\n# sov-end\n", n, n
  }' >"$state.seed"
  mv "$state.seed" "$state"
fi
printf '[Product]\nName=Extra\nText1=Extra\nText2=Vendor\nLanguageID=1033\nProductNumber=42\nVersion=1.0\nReportTable=Extra/Events\n' >"$agent/inf/Extra.inf"
t() { local s e; s=$(date +%s%N); "$@" >/dev/null || true; e=$(date +%s%N); awk -v d=$((e - s)) 'BEGIN { printf "%.3f", d / 1e9 }'; }
printf '%8d products: -l %8.3f s   -c %8.3f s   -i %8.3f s\n' "$n" \
  "$(t "$agent/bin/sovprodreg" -l)" "$(t "$agent/bin/sovprodreg" -c)" "$(t "$agent/bin/sovprodreg" -i "$agent/inf/Extra.inf")"
INNER

for n in "${sizes[@]}"; do
  "$here/../scripts/sandbox" --stage "$build/stage$agent" -- bash "$work/inner.sh" "$n" "$agent" "${SOV_BENCH_SEED:-0}"
done
