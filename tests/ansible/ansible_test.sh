#!/usr/bin/env bash
# The collection's role sorvane.hw.hw and its modules as an administrator
# runs them, with the local connection and only ever inside the sandbox:
#  - on an empty agent tree (private /usr, /var and dpkg database, see
#    in_sandbox.sh) the role installs both packages from their .deb files,
#    sets up the RAID monitor, links two products and applies settings; a
#    second run changes nothing; a check run finds a value changed by hand
#    and writes nothing; a refused value fails with the console's text and
#    writes nothing; a new community replaces the old; neither community
#    shows in any run's output at -vvv, in a result or in the system log;
#  - the export of that tree, applied by the role to a fresh tree, gives the
#    same export there.
#
#   ansible_test.sh <build dir> <source dir> <agent dir> <version> <syslog sink>
set -euo pipefail
build=$1 src=$2 agent=$3 version=$4 sink=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "ansible: $*" >&2; exit 1; }
# Ansible's own files stay in the work directory; the host's system log is
# never written (the sandbox serves a private one, read below).
. "$here/ansible_env.sh"
ansible_work ansible "$src"
build_debs "$build" "$work/pkg" || fail "no packages"
arch=$(dpkg --print-architecture)

# Three products: a short name, and two the listing's rows shorten alike to
# 17 characters and "...", so only whole names tell them apart.
product() { # file name number
  printf '[Product]\nName=%s\nText1=%s for HostWarden\nText2=MIROVAN\nLanguageID=1033\nProductNumber=%s\nVersion=1.0\nReportTable=%s/Events\n' \
    "$2" "$2" "$3" "${2// /}" >"$work/$1"
}
product sentinel.inf "Disk Sentinel" 4711
product fleet.inf "Fleet Inventory Collector" 4712
product fleet2.inf "Fleet Inventory Collector Two" 4713

mkdir -p "$work/tree" "$work/private"
host_packages() { dpkg-query -W -f='${Package}\n' 'sorvane-hw-*' 2>/dev/null || true; }
[ -z "$(host_packages)" ] || fail "the host's dpkg database already knows $(host_packages)"
bash "$src/scripts/sandbox" --stage "$build/stage$agent" --tree "$work/tree" --syslog "$work/syslog" --syslog-sink "$sink" -- \
  bash "$here/in_sandbox.sh" "$work" "$agent" "$work/pkg/sorvane-hw-standin_${version}_$arch.deb" \
  "$work/pkg/sorvane-hw-tools_${version}_$arch.deb" "$here/site.yml"
[ -z "$(host_packages)" ] || fail "the host's dpkg database knows $(host_packages)"

# Every word the runs printed (at -vvv, results included), and the system
# log of the sandbox: no community the runs gave is ever there.
for f in "$work"/*.out "$work/syslog"; do
  ! grep -qF -f "$work/secrets" "$f" || fail "a community shows in $(basename "$f"): $(grep -F -f "$work/secrets" "$f" | head -3)"
done
grep -q 'monitoring.*Invoked with.*settings=NOT_LOGGING_PARAMETER' "$work/syslog" \
  || fail "the settings module logged no invocation, or one with its settings, to the sandbox's system log"
grep -q '"snmp.community": "\*\*\*\*\*\*\*\*"' "$work/rotate.out" \
  || fail "the run that changed the community shows it in no masked diff"

# A full export of that tree applied by the role to a fresh tree.
python3 -c 'import json,sys; print(json.dumps({"sorvane_hw_install_from": "none", "sorvane_hw_raid_monitor": False,
  "sorvane_hw_settings": json.load(open(sys.argv[1]))}))' "$work/a.json" >"$work/copy.json"
echo '{"sorvane_hw_install_from": "none", "sorvane_hw_raid_monitor": false, "sorvane_hw_settings": {"cpu": {"sampling": 30}}}' \
  >"$work/noraid.json"
# Before its RAID monitor is set up (its area cannot be read then), that tree
# takes settings of the other areas. Then its start-up entries, SNMP daemon
# and file systems are set up alike.
bash "$src/scripts/sandbox" --stage "$build/stage$agent" --tree "$work/treeb" --core -- bash -c '
  set -euo pipefail
  [ "$("$1/bin/sovmonctl" show -o json raid 2>&1 >/dev/null)" = "sovmonctl: raid: the RAID monitor is not set up on this server (raidsvcsetup -install sets it up); skipped" ] \
    || { echo "the raid area is not named as not set up before the RAID monitor is set up"; exit 1; }
  ansible-playbook -i localhost, "$3" -e @"$2/noraid.json" -v >"$2/noraid.out" 2>&1 || { cat "$2/noraid.out"; exit 1; }
  [ "$("$1/bin/sovmonctl" show -o json cpu | python3 -c "import json,sys; print(json.load(sys.stdin)[\"cpu\"][\"sampling\"])")" = 30 ] \
    || { echo "cpu.sampling was not stored without the RAID monitor"; exit 1; }
  "$1/bin/raidsvcsetup" -install
  printf "rocommunity  %s  default\n" "$(cat "$2/community")" >>"$1/standin/snmpd.conf"
  printf "/\n/srv\n" >"$1/standin/filesystems"
  "$1/bin/sovmonctl" export -f "$2/b-before.json"
  ansible-playbook -i localhost, "$3" -e @"$2/copy.json" -vvv --diff >"$2/copy.out" 2>&1 || { cat "$2/copy.out"; exit 1; }
  "$1/bin/sovmonctl" export -f "$2/b.json"' bash "$agent" "$work" "$here/site.yml" || fail "the copy run"
! cmp -s "$work/a.json" "$work/b-before.json" || fail "the fresh tree already held the export: nothing was copied"
cmp "$work/a.json" "$work/b.json" || { diff <(python3 -m json.tool "$work/a.json") <(python3 -m json.tool "$work/b.json") || true; fail "the exports differ after the copy"; }
! grep -qF -f "$work/secrets" "$work/copy.out" || fail "a community shows in the copy run"
echo "ansible: role installed, set up, linked and applied; idempotent, check mode, refusal and copy hold"
