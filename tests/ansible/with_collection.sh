#!/usr/bin/env bash
# Runs a command with the collection sorvane.hw built from the source tree
# and installed from its tarball into a temporary collections path
# (ANSIBLE_COLLECTIONS_PATH), as ansible_env.sh makes it.
#   with_collection.sh <source dir> <command> [args...]
set -euo pipefail
src=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-collection.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/ansible_env.sh"
ansible_env "$work" "$src"
status=0
"$@" || status=$?
exit "$status"
