#!/usr/bin/env bash
# The journal entries of sovmonctl's stores, read back with journalctl from a
# private systemd-journald (with_journal.sh) inside a sandboxed agent tree:
# one entry per changed key with its old and new values, its tool and user;
# none for an unchanged value or a --check; one warning for a refusal; an
# Ansible run's entries as Ansible's; sovmonctl history's lines and JSON of
# them; the SNMP community in no field of any entry (the command line the
# journal keeps included) and in no output of history. Without a journal the
# message goes to syslog; a sandbox inside this one reaches neither.
#   journal_test.sh <sandbox script> <stage dir> <agent dir> <syslog sink>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
id=08918dd1adb04cd6bd1fed6e7c2b6701

if [ "${1:-}" = --inside ]; then
  agent=$2 ctl=$2/bin/sovmonctl out=$3/out sandbox=$4 stage=$5 src=$(cd "$here/../.." && pwd)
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

  # Communities of this test's own, from standard input and from the command
  # line: recorded as changed, never with their names.
  conf=$agent/standin/snmpd.conf
  printf 'rocommunity sov-Comm-8251 default\nrocommunity sov-Comm-9362 default\n' >>"$conf"
  expect_run() { # name expected command...: the entries of the run's process
    local name=$1 expected=$2 pid got
    shift 2
    "$@" >"$out" 2>&1 &
    pid=$!
    wait "$pid" || true
    journalctl --sync
    got=$(journalctl -q --no-pager -o json "_PID=$pid" "MESSAGE_ID=$id" | jq -r '
      [.PRIORITY, .SOV_TOOL, .SOV_USER, .SOV_KEY, (.SOV_OLD // "-"), (.SOV_NEW // "-")] | join(" ")')
    [ "$got" = "$expected" ] || { echo "journal: $name ($(cat "$out")): expected"$'\n'"$expected"$'\n'"got"$'\n'"$got" >&2; fail=1; }
  }
  printf 'sov-Comm-8251\n' >"$out.in"
  expect_run "the community from standard input" "5 sovmonctl root general.snmp.community - -" \
    env -u SUDO_USER -u SOV_TOOL sh -c 'exec "$0" set general snmp.community=- <"$1"' "$ctl" "$out.in"
  expect_run "the community on the command line" "5 sovmonctl root general.snmp.community - -" \
    env -u SUDO_USER -u SOV_TOOL "$ctl" set general snmp.community=sov-Comm-9362

  # The Ansible module through ansible-playbook, run by a sudo user: its
  # entries name Ansible and that user.
  . "$src/tests/ansible/ansible_env.sh"
  ansible_env "$3/ansible" "$src"
  printf '%s\n' '{"sorvane_hw_install_from": "none", "sorvane_hw_raid_monitor": false,' \
    '"sorvane_hw_settings": {"cpu": {"sampling": 30}, "general": {"snmp.community": "sov-Comm-8251"}}}' >"$3/vars.json"
  if ! env -u SOV_TOOL SUDO_USER=dave ansible-playbook -i localhost, "$src/tests/ansible/site.yml" -e @"$3/vars.json" \
    >"$3/ansible.out" 2>&1; then
    cat "$3/ansible.out" >&2
    echo "journal: the Ansible run failed" >&2
    fail=1
  fi
  journalctl --sync
  got=$(journalctl -q --no-pager -o json "MESSAGE_ID=$id" SOV_TOOL=ansible _COMM=sovmonctl | jq -r '
    select(._PID != null) | [.PRIORITY, .SOV_USER, .SOV_KEY, (.SOV_OLD // "-"), (.SOV_NEW // "-")] | join(" ")' | tail -n 2)
  expected="5 dave general.snmp.community - -"$'\n'"5 dave cpu.sampling 10 30"
  [ "$got" = "$expected" ] || { echo "journal: the Ansible run: expected"$'\n'"$expected"$'\n'"got"$'\n'"$got" >&2; fail=1; }

  # sovmonctl history: the same changes, oldest first, selected as show
  # selects keys; a refusal marked.
  history_lines() { "$ctl" history "$@" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{4}  //'; }
  got=$(history_lines cpu.period 'cpu.total.*')
  expected="cpu.total.fatal_report  90 -> 95  root  sovmonctl
cpu.total.fatal_report  95 -> 96  root  sovmonctl
cpu.period  300 -> 60  alice  ansible
cpu  refused: cpu.total.fatal_report: The fatal threshold is too large.  bob  sovmonctl"
  [ "$got" = "$expected" ] || { echo "history: expected"$'\n'"$expected"$'\n'"got"$'\n'"$got" >&2; fail=1; }
  got=$(history_lines general --since -1h | tail -n 3)
  expected="general.snmp.community  changed  root  sovmonctl
general.snmp.community  changed  root  sovmonctl
general.snmp.community  changed  dave  ansible"
  [ "$got" = "$expected" ] || { echo "history general: expected"$'\n'"$expected"$'\n'"got"$'\n'"$got" >&2; fail=1; }
  got=$("$ctl" history lan -o json | jq -c '[.[] | {key, old, new, user, tool, refused, reason}]')
  expected='[{"key":"lan.interval","old":"60","new":"120","user":"root","tool":"cockpit","refused":false,"reason":null}]'
  [ "$got" = "$expected" ] || { echo "history -o json: expected $expected, got $got" >&2; fail=1; }
  # Nothing from a time after the changes; everything from long before.
  [ -z "$("$ctl" history --since "$(date -d tomorrow +%Y-%m-%d)")" ] || { echo "history: entries from tomorrow" >&2; fail=1; }
  [ "$("$ctl" history --since 2000-01-01 | wc -l)" = "$("$ctl" history | wc -l)" ] || { echo "history: --since 2000-01-01" >&2; fail=1; }

  # No field of any entry holds a community name: not the values, not the
  # command line the journal keeps of the process; nor does history.
  journalctl -q --no-pager -o json "MESSAGE_ID=$id" >"$3/ours.json"
  if jq -r '.[] | strings' "$3/ours.json" | grep -xE 'monitor|nosuch|public|sov-Comm-[0-9]+' \
    || grep -E 'community=[^*]|sov-Comm' "$3/ours.json"; then
    echo "journal: a community name was recorded" >&2
    fail=1
  fi
  { "$ctl" history; "$ctl" history -o json; } >"$3/history.out"
  ! grep -E 'sov-Comm|community=[^*]' "$3/history.out" || { echo "history: a community name shows" >&2; fail=1; }
  ! journalctl -q --no-pager -o json | grep -F 'sov-Comm' || { echo "journal: a community name in some entry" >&2; fail=1; }

  # A sandbox inside this one reaches neither this journal nor its system
  # log: a store there records nowhere here.
  before=$(journalctl -q --no-pager "MESSAGE_ID=$id" | wc -l)
  bash "$sandbox" --stage "$stage" --agent-dir "$agent" --core -- "$ctl" set lan interval=600 >"$out" 2>&1 \
    || { cat "$out" >&2; fail=1; }
  journalctl --sync
  [ "$(journalctl -q --no-pager "MESSAGE_ID=$id" | wc -l)" = "$before" ] \
    || { echo "journal: a sandbox inside reached the journal" >&2; fail=1; }
  exit $fail
fi

sandbox=$1 stage=$2 agent=$3 sink=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-journal.XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { bash "$sandbox" --stage "$stage" --agent-dir "$agent" --core "$@"; }
run -- bash "$here/with_journal.sh" bash "${BASH_SOURCE[0]}" --inside "$agent" "$work" "$sandbox" "$stage"
# No journal: the same MESSAGE in the system log.
run --syslog "$work/syslog" --syslog-sink "$sink" -- "$agent/bin/sovmonctl" set cpu total.fatal_report=95 >/dev/null
grep -q 'cpu.total.fatal_report 90 -> 95 by root via sovmonctl$' "$work/syslog" \
  || { echo "journal: no journal, and the system log holds:" >&2; cat "$work/syslog" >&2; exit 1; }
# A sandbox inside one with a system log does not reach that log.
run --syslog "$work/syslog2" --syslog-sink "$sink" -- \
  bash "$sandbox" --stage "$stage" --agent-dir "$agent" --core -- "$agent/bin/sovmonctl" set cpu total.fatal_report=95 >/dev/null
! grep 'cpu.total.fatal_report' "$work/syslog2" || { echo "journal: a sandbox inside reached the system log" >&2; exit 1; }
