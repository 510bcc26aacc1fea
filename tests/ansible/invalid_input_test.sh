#!/usr/bin/env bash
# Input the collection's role refuses through its declared options before any
# task runs, each with Ansible's own message: a misspelled variable, a wrong
# type, a word not offered, a product without its information file. Run in
# the sandbox with the local connection, on a tree that must stay as it was.
#   invalid_input_test.sh <build dir> <source dir> <agent dir>
set -euo pipefail
build=$1 src=$2 agent=$3
fail() { echo "ansible invalid input: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/ansible_env.sh"
ansible_work ansible-invalid "$src"

# role parameters (YAML flow) | a part of the message
cases=(
  "{sorvane_hw_install_from: none, sorvane_hw_setings: {cpu: {sampling: 30}}}|sorvane_hw_setings. Supported parameters include:"
  "{sorvane_hw_install_from: none, sorvane_hw_raid_monitor: maybe}|argument 'sorvane_hw_raid_monitor' is of type"
  "{sorvane_hw_install_from: ftp}|value of sorvane_hw_install_from must be one of: repository, path, none, got: ftp"
  "{sorvane_hw_install_from: none, sorvane_hw_products: [{name: Disk Sentinel}]}|missing required arguments: inffile found in sorvane_hw_products"
  "{sorvane_hw_install_from: none, sorvane_hw_absent: sometimes}|value of sorvane_hw_absent must be one of: fail, skip, got: sometimes"
  "{sorvane_hw_install_from: none, sorvane_hw_settings: [cpu]}|argument 'sorvane_hw_settings' is of type"
)
i=0
for c in "${cases[@]}"; do
  i=$((i + 1))
  params=${c%%|*} params=${params#\{} params=${params%\}}
  printf -- '- hosts: localhost\n  connection: local\n  gather_facts: false\n  roles:\n    - {role: sorvane.hw.hw, %s}\n' \
    "$params" >"$work/case$i.yml"
done
bash "$src/scripts/sandbox" --stage "$build/stage$agent" --tree "$work/tree" -- bash -c '
  set -uo pipefail
  work=$1 agent=$2
  shift 2
  snapshot() { (cd "$agent" && find . \( -path ./log -o -path ./run \) -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
  before=$(snapshot)
  i=0 status=0
  for c in "$@"; do
    i=$((i + 1))
    if ansible-playbook -i localhost, "$work/case$i.yml" >"$work/case$i.out" 2>&1; then
      echo "case $i (${c%%|*}) was taken"; status=1
    elif ! grep -qF -- "${c#*|}" "$work/case$i.out"; then
      echo "case $i (${c%%|*}): no \"${c#*|}\" in:"; cat "$work/case$i.out"; status=1
    elif grep -q "^TASK \[sorvane.hw.hw : [^V]" "$work/case$i.out"; then
      echo "case $i ran a task of the role after its arguments failed"; status=1
    fi
  done
  [ "$(snapshot)" = "$before" ] || { echo "a refused run wrote to the tree"; status=1; }
  exit $status' bash "$work" "$agent" "${cases[@]}" || fail "see above"
echo "ansible invalid input: ${#cases[@]} refusals with their messages, nothing written"
