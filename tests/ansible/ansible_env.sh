# Sourced by the collection's tests: Ansible's own files in the work
# directory, and the collection sorvane.hw as an administrator gets it, built
# from the source tree with `ansible-galaxy collection build` and installed
# from that tarball (offline) into the work directory.
#   ansible_env <work dir> <source dir>
ansible_env() {
  mkdir -p "$1/home" "$1/collections"
  cat >"$1/ansible.cfg" <<CFG
[defaults]
collections_path = $1/collections
interpreter_python = /usr/bin/python3
local_tmp = $1/home/tmp
remote_tmp = $1/home/tmp
retry_files_enabled = false
nocows = true
CFG
  export ANSIBLE_CONFIG=$1/ansible.cfg HOME=$1/home LC_ALL=C.UTF-8 ANSIBLE_FORCE_COLOR=0
  export ANSIBLE_COLLECTIONS_PATH=$1/collections
  unset LANG LANGUAGE
  ansible-galaxy collection build "$2/ansible/collection" --output-path "$1/dist" >"$1/galaxy.out" 2>&1 \
    && ansible-galaxy collection install "$1"/dist/sorvane-hw-*.tar.gz -p "$1/collections" --offline >>"$1/galaxy.out" 2>&1 \
    || { cat "$1/galaxy.out" >&2; echo "the collection sorvane.hw did not build or install" >&2; return 1; }
}

# A test's work directory: ansible-playbook checked for, $work made (removed
# on exit) and ansible_env run in it.
#   ansible_work <label> <source dir>
ansible_work() {
  command -v ansible-playbook >/dev/null \
    || { echo "$1: ansible-playbook is not installed (scripts/deps --tests installs it)" >&2; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/sov-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  ansible_env "$work" "$2" || exit 1
}

# The build's packages, made by cpack into <dir>: the stand-in's and the
# tools' .deb files are <dir>/sorvane-hw-{standin,tools}_<version>_<arch>.deb.
#   build_debs <build dir> <dir>
build_debs() {
  cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1 \
    || { cat "$2.log" >&2; echo "cpack failed" >&2; return 1; }
}
