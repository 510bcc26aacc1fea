#!/usr/bin/env bash
# ansible-lint's production profile over the collection sorvane.hw (its
# role, modules and metadata) and the tests' playbooks, offline, with its
# caches in a temporary home and the collection installed from its tarball
# (run through with_collection.sh).
#   with_collection.sh <source dir> lint.sh <source dir>
set -euo pipefail
src=$1
command -v ansible-lint >/dev/null || { echo "ansible-lint is not installed (scripts/deps --tests installs it)" >&2; exit 1; }
cd "$src/ansible/collection"
ANSIBLE_HOME=$HOME/ansible ansible-lint --offline --nocolor --profile production galaxy.yml meta plugins roles "$src"/tests/ansible/*.yml
