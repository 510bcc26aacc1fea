#!/usr/bin/env bash
# One ansible-playbook run over a fleet of five simulated servers that
# differ: processor count (standin/cpucount), storage devices
# (standin/storage_devices), mounts (standin/mountinfo), a 3.8 or a 3.9
# agent, the RAID monitor set up or not. Each server is its own sandboxed
# agent tree made from the build under test's stage.
#
# Transport: one inventory host per tree, ansible_connection=local, and as
# its ansible_python_interpreter a small script that enters that host's
# sandbox (scripts/sandbox --tree <its tree> --rcd <its /etc/rc.d> --core)
# and runs python3 there: every module Ansible sends to the host runs
# against that host's tree and start-up entries only. No network, no
# servers; forks 5, so the hosts run at once.
#
# The play applies a group-wide document with patterns (every processor
# row, every disk's row on the 3.8 agents), one server overrides values in
# its host_vars. Then:
#  - every server holds its declared values (sovmonctl show -o json in each
#    tree), the RAID monitor set up where declared;
#  - a second run changes nothing on any server;
#  - a check run after hand-made changes reports them and writes nothing on
#    any tree;
#  - a key one server's hardware lacks fails that server only, which keeps
#    its settings, while the others run on;
#  - the reference server's `sovmonctl export`, applied to all others with
#    absent: skip, gives every other server the reference's value of every
#    key it has.
#
#   fleet_test.sh <build dir> <source dir> <agent dir>
set -euo pipefail
build=$1 src=$2 agent=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "ansible fleet: $*" >&2; exit 1; }
. "$here/ansible_env.sh"
ansible_work ansible-fleet "$src"
stage=$build/stage$agent
community=sov-Fleet-6620

# name | agent version | processors | storage devices | mount points | RAID monitor
servers=(
  "s1|3.9|2|sda sdb|/ /srv|true"
  "s2|3.9|8|sda sdb sdc sdd|/ /srv /var|false"
  "s3|3.8|1|nvme0n1|/|true"
  "s4|3.8|4||/ /home|false"
  "s5|3.9|16|sda|/ /usr /boot|true"
)
reference=s5
inv=$work/inventory
mkdir -p "$inv/group_vars" "$inv/host_vars"
declare -A group=([3.8]=agent38 [3.9]=agent39)
for s in "${servers[@]}"; do
  IFS='|' read -r name version cpus devices mounts raid <<<"$s"
  dir=$work/hosts/$name
  mkdir -p "$dir/rcd"
  bash "$src/scripts/sandbox" --stage "$stage" --tree "$dir/tree" --version "$version" --init-only >/dev/null
  echo "$cpus" >"$dir/tree/standin/cpucount"
  printf '%s\n' $devices >"$dir/tree/standin/storage_devices"
  n=30
  for m in $mounts; do
    echo "$n 1 8:1 / $m rw,relatime shared:1 - ext4 /dev/vda1 rw"
    n=$((n + 1))
  done >"$dir/tree/standin/mountinfo"
  printf 'rocommunity  %s  default\n' "$community" >>"$dir/tree/standin/snmpd.conf"
  cat >"$dir/python" <<PY
#!/bin/sh
# $name's interpreter: python3 inside its own sandbox.
exec bash "$src/scripts/sandbox" --stage "$stage" --tree "$dir/tree" --rcd "$dir/rcd" --core -- /usr/bin/python3 "\$@"
PY
  chmod 0755 "$dir/python"
  echo "$name ansible_connection=local ansible_python_interpreter=$dir/python" >>"$inv/${group[$version]}"
  echo "sorvane_hw_raid_monitor: $raid" >"$inv/host_vars/$name.yml"
done
{
  echo "[agent38]"; cat "$inv/agent38"
  echo "[agent39]"; cat "$inv/agent39"
  printf '[fleet:children]\nagent38\nagent39\n'
} >"$inv/hosts.ini"
rm "$inv/agent38" "$inv/agent39"

# The group's document, with patterns; what a group or a host adds goes in
# fleet_local.
cat >"$inv/group_vars/fleet.yml" <<FLEET_VARS
sorvane_hw_install_from: none
sorvane_hw_absent: skip
fleet_community: $community
fleet_document:
  cpu: {sampling: 60, total.monitor: true, "cpu*.monitor": true, "cpu*.fatal_report": 85}
  general: {snmp.enable: true, snmp.community: "{{ fleet_community }}", rack_id: fleet-a}
  syslog: {interval: 600}
  filesystems: {"/*.mode": percent}
fleet_local: {}
sorvane_hw_settings: "{{ fleet_document | combine(fleet_local, recursive=True) }}"
FLEET_VARS
# A device's rows are edited beside a 3.8 agent only.
cat >"$inv/group_vars/agent38.yml" <<'FLEET_VARS'
fleet_local:
  storage: {"devices.*.recovered.monitor": true, "devices.*.hardware.fatal": 2}
FLEET_VARS
# One server's own values.
cat >>"$inv/host_vars/s2.yml" <<'FLEET_VARS'
fleet_local:
  cpu: {sampling: 30, "cpu*.fatal_report": 95}
  general: {rack_id: fleet-b}
FLEET_VARS

play() { # name playbook [args...]: one run over the fleet, its output in <name>.out
  local name=$1 book=$2 status=0
  shift 2
  ansible-playbook -i "$inv/hosts.ini" -f 5 "$here/$book" "$@" >"$work/$name.out" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}
recap() { # name host: "changed failed" of that host in the run's recap
  sed -n "s/^$2 *: .* changed=\([0-9]*\) .* failed=\([0-9]*\) .*/\1 \2/p" "$work/$1.out"
}
expect_recap() { # name wanted-status "host changed failed"...
  local name=$1 wanted=$2 h
  shift 2
  [ "$(cat "$work/$name.status")" = "$wanted" ] || { cat "$work/$name.out"; fail "$name: status $(cat "$work/$name.status"), not $wanted"; }
  for h in "$@"; do
    [ "$(recap "$name" "${h%% *}")" = "${h#* }" ] || { cat "$work/$name.out"; fail "$name: ${h%% *}: $(recap "$name" "${h%% *}"), not ${h#* }"; }
  done
}
names() { local s; for s in "${servers[@]}"; do echo "${s%%|*}"; done; }
each() { # script: run it in every server's sandbox (SERVER names it), with the core service
  local name
  for name in $(names); do
    bash "$src/scripts/sandbox" --stage "$stage" --tree "$work/hosts/$name/tree" --rcd "$work/hosts/$name/rcd" --core -- \
      env SERVER="$name" CTL="$agent/bin/sovmonctl" WORK="$work" bash -c "$1" || fail "on $name: $1"
  done
}
read_back() { # label: every server's show -o json and export, as <label>.<server>.{show,export}.json
  each 'set -e; "$CTL" show -o json >"$WORK/'"$1"'.$SERVER.show.json" 2>/dev/null
        "$CTL" export -f "$WORK/'"$1"'.$SERVER.export.json" 2>/dev/null'
}
snapshot() { # [server...]: the servers' tree files but logs, and their start-up entries
  local name list=("$@")
  [ $# -gt 0 ] || mapfile -t list < <(names)
  for name in "${list[@]}"; do
    (cd "$work/hosts" && find "$name/tree" \( -path "$name/tree/log" -o -path "$name/tree/run" \) -prune -o -type f -print0 \
      | sort -z | xargs -0 sha256sum && find "$name/rcd" -printf '%p %l\n' | sort)
  done
}
check() { # what: fleet_check.py on the read-back files
  /usr/bin/python3 "$here/fleet_check.py" "$1" "$work" "$inv" "$reference" "$community" "${servers[@]}" || fail "$1: see above"
}

# The first run: every server reaches its declared values.
play first fleet.yml
expect_recap first 0 "s1 2 0" "s2 1 0" "s3 2 0" "s4 1 0" "s5 2 0"
read_back first
check first

# A second run changes nothing anywhere.
play second fleet.yml
expect_recap second 0 "s1 0 0" "s2 0 0" "s3 0 0" "s4 0 0" "s5 0 0"

# Changed by hand on every server; a check run reports it and writes nothing.
each '"$CTL" set cpu sampling=10 >/dev/null'
before=$(snapshot)
play check fleet.yml --check --diff
expect_recap check 0 "s1 1 0" "s2 1 0" "s3 1 0" "s4 1 0" "s5 1 0"
[ "$(snapshot)" = "$before" ] || fail "the check run wrote: $(diff <(echo "$before") <(snapshot) | head -20)"

# A key one server lacks (s3 has one processor) fails that server only,
# which keeps what it has (sampling=10 from by hand); the others take the
# document and run on.
s3_before=$(snapshot s3)
play lacking fleet.yml -e '{"sorvane_hw_absent": "fail", "fleet_local": {"cpu": {"cpu2.monitor": true}}}'
expect_recap lacking 2 "s1 1 0" "s2 1 0" "s3 0 1" "s4 1 0" "s5 1 0"
grep -q 'cpu.cpu2.monitor: this server has 1 CPU' "$work/lacking.out" \
  || { cat "$work/lacking.out"; fail "s3's failure does not name its missing processor"; }
[ "$(snapshot s3)" = "$s3_before" ] || fail "the failed server's tree changed: $(diff <(echo "$s3_before") <(snapshot s3))"
read_back lacking
check lacking

# The reference server's own values, exported, applied to every other
# server; each takes the reference's value of every key it has.
each '[ "$SERVER" = '"$reference"' ] || exit 0
      set -e
      "$CTL" set cpu sampling=30 "cpu*.warning_report=65" total.fatal_report=92 >/dev/null
      "$CTL" set syslog interval=900 >/dev/null
      "$CTL" set general rack_id=reference >/dev/null
      "$CTL" export -f "$WORK/reference.json"'
play copy fleet_reference.yml --limit "fleet:!$reference" -e fleet_reference_export="$work/reference.json"
expect_recap copy 0 "s1 1 0" "s2 1 0" "s3 1 0" "s4 1 0"
read_back copy
check copy

for f in "$work"/*.out; do
  ! grep -qF "$community" "$f" || fail "the community shows in $(basename "$f")"
done
echo "ansible fleet: five servers reached their values; idempotent, check mode, one server's refusal and the reference copy hold"
