#!/usr/bin/env bash
# The journal entries of sovmonctl's stores, read back with journalctl from a
# private systemd-journald (with_journal.sh) inside a sandboxed agent tree:
# one entry per changed key with its old and new values, its tool and user;
# none for an unchanged value or a --check; one warning for a refusal; the
# SNMP community in no field. Without a journal the message goes to syslog.
#   journal_test.sh <sandbox script> <stage dir> <agent dir> <syslog sink>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
id=08918dd1adb04cd6bd1fed6e7c2b6701

if [ "${1:-}" = --inside ]; then
  ctl=$2/bin/sovmonctl out=$3/out
  fail=0
  # name | environment | sovmonctl arguments | the entries, one a line:
  #   priority tool user key old new   (a refusal: priority tool user area reason)
  cases=(
    "one key|-|set cpu total.fatal_report=95|5 sovmonctl root cpu.total.fatal_report 90 95"
    "one of three changed|-|set cpu total.fatal_report=96 total.warning_report=70 sampling=10|5 sovmonctl root cpu.total.fatal_report 95 96"
    "nothing changed|-|set cpu total.fatal_report=96 sampling=10|"
    "sudo user via Ansible|SUDO_USER=alice SOV_TOOL=ansible|set cpu sampling=20 period=60|5 ansible alice cpu.sampling 10 20
5 ansible alice cpu.period 300 60"
    "the web page|SOV_TOOL=cockpit|set lan interval=120|5 cockpit root lan.interval 60 120"
    "an unknown tool is sovmonctl|SOV_TOOL=evil|set cpu sampling=10|5 sovmonctl root cpu.sampling 20 10"
    "a check stores nothing|-|set --check cpu total.fatal_report=97|"
    "a refusal|SUDO_USER=bob|set cpu total.fatal_report=9999|4 sovmonctl bob cpu cpu.total.fatal_report: The fatal threshold is too large."
    "a refused check is no store|-|set --check cpu total.fatal_report=9999|"
    "the community changed|-|set general snmp.enable=true snmp.community=monitor|5 sovmonctl root general.snmp.enable false true
5 sovmonctl root general.snmp.community - -"
    "the community refused|-|set general snmp.community=nosuch|4 sovmonctl root general general.snmp.community: The current community name isn't contained in snmpd.conf."
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r name envs args expected <<<"${c%%$'\n'*}"
    rest=${c#*$'\n'}
    [ "$rest" = "$c" ] || expected+=$'\n'$rest
    env_args=()
    [ "$envs" = - ] || read -r -a env_args <<<"$envs"
    read -r -a argv <<<"$args"
    # The run's own entries: those of its process id.
    env -u SUDO_USER -u SOV_TOOL "${env_args[@]}" "$ctl" "${argv[@]}" >"$out" 2>&1 &
    pid=$!
    wait "$pid" || true
    # What the journal was sent is written before it is read.
    journalctl --sync
    got=$(journalctl -q --no-pager -o json "_PID=$pid" "MESSAGE_ID=$id" | jq -r '
      if .SOV_KEY then [.PRIORITY, .SOV_TOOL, .SOV_USER, .SOV_KEY, (.SOV_OLD // "-"), (.SOV_NEW // "-")]
      else [.PRIORITY, .SOV_TOOL, .SOV_USER, .SOV_AREA, .SOV_REASON] end | join(" ")')
    [ "$got" = "$expected" ] || { echo "journal: $name (sovmonctl: $(cat "$out")): expected"$'\n'"$expected"$'\n'"got"$'\n'"$got" >&2; fail=1; }
  done
  # The MESSAGE an administrator reads.
  msg=$(journalctl -q --no-pager -o cat "MESSAGE_ID=$id" SOV_KEY=cpu.period)
  [ "$msg" = "cpu.period 300 -> 60 by alice via ansible" ] || { echo "journal: MESSAGE '$msg'" >&2; fail=1; }
  # No field of any entry holds a community name (but the command line the
  # journal keeps of every process, where the test gave it).
  if journalctl -q --no-pager -o json "MESSAGE_ID=$id" | jq -c 'del(._CMDLINE)' | grep -E 'monitor|nosuch|public'; then
    echo "journal: a community name was recorded" >&2
    fail=1
  fi
  exit $fail
fi

sandbox=$1 stage=$2 agent=$3 sink=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-journal.XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { bash "$sandbox" --stage "$stage" --agent-dir "$agent" --core "$@"; }
run -- bash "$here/with_journal.sh" bash "${BASH_SOURCE[0]}" --inside "$agent" "$work"
# No journal: the same MESSAGE in the system log.
run --syslog "$work/syslog" --syslog-sink "$sink" -- "$agent/bin/sovmonctl" set cpu total.fatal_report=95 >/dev/null
grep -q 'cpu.total.fatal_report 90 -> 95 by root via sovmonctl$' "$work/syslog" \
  || { echo "journal: no journal, and the system log holds:" >&2; cat "$work/syslog" >&2; exit 1; }
