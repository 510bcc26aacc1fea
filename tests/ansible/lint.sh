#!/usr/bin/env bash
# ansible-lint over the role and the test's playbook, offline, with its
# caches in a temporary home.
#   lint.sh <source dir>
set -euo pipefail
src=$1
command -v ansible-lint >/dev/null || { echo "ansible-lint is not installed (scripts/deps --tests installs it)" >&2; exit 1; }
home=$(mktemp -d "${TMPDIR:-/tmp}/sov-ansible-lint.XXXXXX")
trap 'rm -rf "$home"' EXIT
cd "$src/ansible"
HOME=$home ANSIBLE_HOME=$home/ansible ANSIBLE_ROLES_PATH=$src/ansible/roles LC_ALL=C.UTF-8 \
  ansible-lint --offline --nocolor --profile production roles/sorvane_hw "$src/tests/ansible/site.yml"
