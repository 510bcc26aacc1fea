# Sourced inside the sandbox by the tests that install the packages: /usr
# and /var get private overlays (upper layers on a tmpfs at <dir>), so dpkg's
# database, the packages' files and apt's caches never reach the host's.
#   private_system <dir>
private_system() {
  mount -t tmpfs -o mode=0755 sov-ansible-private "$1"
  local d
  for d in usr var; do
    mkdir -p "$1/$d.upper" "$1/$d.work"
    mount -t overlay "sov-ansible-$d" -o "lowerdir=/$d,upperdir=$1/$d.upper,workdir=$1/$d.work" "/$d"
  done
  # A host dpkg run caught half-way leaves journal entries that would make the
  # database look interrupted; triggers pending for the host's packages must
  # not run here (these two packages activate none).
  rm -f /var/lib/dpkg/updates/*
  printf 'no-triggers\nlog /dev/null\n' >/etc/dpkg/dpkg.cfg.d/zz-sov-test
  [ ! -d /run/systemd/system ] || { echo "systemd is visible in the sandbox" >&2; return 1; }
}
