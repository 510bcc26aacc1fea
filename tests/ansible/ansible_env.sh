# Sourced by the role's tests: Ansible's own files in the work directory,
# the role from the source tree.
#   ansible_env <work dir> <source dir>
ansible_env() {
  mkdir -p "$1/home"
  cat >"$1/ansible.cfg" <<EOF
[defaults]
roles_path = $2/ansible/roles
interpreter_python = /usr/bin/python3
local_tmp = $1/home/tmp
remote_tmp = $1/home/tmp
retry_files_enabled = false
nocows = true
EOF
  export ANSIBLE_CONFIG=$1/ansible.cfg HOME=$1/home LC_ALL=C.UTF-8 ANSIBLE_FORCE_COLOR=0
  unset LANG LANGUAGE
}
