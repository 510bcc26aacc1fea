#!/usr/bin/env bash
# What a program binds when it starts: each stand-in library exports C names
# only (prodtable.dll also its product store, for the other two product
# libraries), and no program needs libsystemd (the journal entries load it
# when they are sent).
#   agent_exports_test.sh <staged agent dir>
set -euo pipefail
agent=$1
fail() { echo "agent exports: $*" >&2; exit 1; }
command -v nm >/dev/null || fail "needs nm (binutils)"

libs=("$agent"/lib/*.so "$agent"/lib/*.dll)
[ "${#libs[@]}" -ge 8 ] || fail "fewer than the eight agent libraries in $agent/lib: ${libs[*]}"
for lib in "${libs[@]}"; do
  defined=$(nm -D --defined-only "$lib" | awk '{ print $3 }')
  [ -n "$defined" ] || fail "$lib exports nothing"
  cxx=$(grep '^_Z' <<<"$defined" || true)
  if [ "$(basename "$lib")" = prodtable.dll ]; then
    cxx=$(grep -v '^_ZN9prodstore' <<<"$cxx" || true)
  fi
  [ -z "$cxx" ] || fail "$lib exports C++ names: $(c++filt <<<"$cxx" | head -5 | tr '\n' ';')"
done
# The agent's names are still there: one of each library's.
for pair in libhostbase.so:RegQueryValueEx libhostbase.so:g_debug_flag libhwprobe.so:PutLanThreshold \
  libdevaccess.so:SetCommunityNametoReg sovsensor.dll:SetAllofWDT \
  libdevaccessipmi.so:TempSetIpmiThreshold prodtable.dll:AMACRTEnumProduct; do
  lib=${pair%%:*} name=${pair#*:}
  nm -D --defined-only "$agent/lib/$lib" | awk '{ print $3 }' | grep -qx "$name" || fail "$lib does not export $name"
done

for program in "$agent"/bin/*; do
  [ -f "$program" ] && head -c 4 "$program" | grep -q ELF || continue
  if readelf -d "$program" | grep -q 'NEEDED.*libsystemd'; then
    fail "$(basename "$program") links libsystemd"
  fi
done
echo "agent exports: C names only; no program links libsystemd"
