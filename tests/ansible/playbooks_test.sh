#!/usr/bin/env bash
# The collection's test playbooks (tests_*.yml), each run with the local
# connection inside the sandbox on a server whose packages were installed
# from their .deb files (private /usr, /var and dpkg database) and whose core
# service runs: the role with its defaults; a second run that changes
# nothing; check mode that writes nothing; input refused with its messages.
# Each playbook asserts what it is about; this script adds what a playbook
# cannot see of itself (the recap of a second run).
#   playbooks_test.sh <build dir> <source dir> <agent dir> <version>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "ansible playbooks: $*" >&2; exit 1; }

if [ "${1:-}" = --inside ]; then
  work=$2 agent=$3 standin=$4 tools=$5
  . "$here/../support/unit_core.sh"
  . "$here/private_system.sh"
  private_system "$work/private" || fail "the private /usr and /var"
  dpkg -i "$standin" "$tools" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "the packages did not install"; }
  start_unit_core /lib/systemd/system/SOVcoresrv.service "$agent" || fail "the core service"
  printf 'localhost ansible_connection=local\n' >"$work/inventory"
  play() { # playbook [name]: run it, keep its output in <name>.out
    local name=${2:-$1} status=0
    ansible-playbook -i "$work/inventory" "$here/$1.yml" -e sorvane_hw_agent_dir="$agent" -v \
      >"$work/$name.out" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$work/$name.out"; fail "$name: status $status"; }
  }
  recap() { sed -n 's/^localhost *: .* changed=\([0-9]*\) .* failed=\([0-9]*\) .* rescued=\([0-9]*\) .*/\1 \2 \3/p' "$work/$1.out"; }
  play tests_default
  play tests_idempotency idempotency1
  play tests_idempotency idempotency2
  [ "$(recap idempotency1 | cut -d' ' -f1)" != 0 ] || fail "the first run of tests_idempotency changed nothing: it proves nothing"
  [ "$(recap idempotency2)" = "0 0 0" ] || { cat "$work/idempotency2.out"; fail "the second run changed something: $(recap idempotency2)"; }
  play tests_check_mode
  play tests_invalid_input
  [ "$(recap tests_invalid_input)" = "0 0 5" ] || { cat "$work/tests_invalid_input.out"; fail "tests_invalid_input: $(recap tests_invalid_input)"; }
  exit 0
fi

build=$1 src=$2 agent=$3 version=$4
. "$here/ansible_env.sh"
ansible_work ansible-playbooks "$src"
build_debs "$build" "$work/pkg" || fail "no packages"
arch=$(dpkg --print-architecture)
mkdir -p "$work/tree" "$work/private"
bash "$src/scripts/sandbox" --stage "$build/stage$agent" --tree "$work/tree" -- \
  bash "$here/playbooks_test.sh" --inside "$work" "$agent" \
  "$work/pkg/sorvane-hw-standin_${version}_$arch.deb" "$work/pkg/sorvane-hw-tools_${version}_$arch.deb" \
  || fail "see above"
echo "ansible playbooks: defaults, idempotency, check mode and invalid input hold"
