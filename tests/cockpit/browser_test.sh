#!/usr/bin/env bash
# The monitoring settings page in a real browser: Debian's cockpit-ws (no
# login, so only in a private network namespace with loopback alone) serves
# the built page to Debian's headless chromium, driven by playwright-core,
# over a sandboxed agent tree. browser.mjs holds the cases; the screenshots
# of every area are kept under <build dir>/cockpit-screenshots.
#
#   browser_test.sh <build dir> <source dir> <agent dir>
set -euo pipefail
build=$1 src=$2 agent=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "cockpit browser: $*" >&2; exit 1; }

# A missing piece fails the test unless Debian truly has no such package
# here (then it is skipped, saying which).
need() { # package path
  [ -x "$2" ] && return 0
  if ! apt-cache show "$1" >/dev/null 2>&1; then
    echo "cockpit browser: SKIPPED: the Debian package $1 cannot be installed on this machine" >&2
    exit 77
  fi
  fail "$2 is missing: scripts/deps --tests installs the package $1"
}
need cockpit-ws /usr/lib/cockpit/cockpit-ws
need cockpit-bridge /usr/bin/cockpit-bridge
need chromium "$(command -v chromium || echo /usr/bin/chromium)"
[ -f "$src/cockpit/node_modules/playwright-core/package.json" ] \
  || fail "playwright-core is missing: scripts/deps --tests runs npm ci in cockpit/"

work=$(mktemp -d "${TMPDIR:-/tmp}/sov-cockpit.XXXXXX")
trap 'rm -rf "$work"' EXIT
shots=$build/cockpit-screenshots
rm -rf "$shots"
mkdir -p "$shots" "$work/home"

bash "$src/scripts/sandbox" --stage "$build/stage$agent" --tree "$work/tree" --core -- \
  unshare --net -- bash "$here/in_sandbox.sh" "$work" "$agent" "$build/stage/usr/share" "$src" "$shots"
for area in general cpu filesystems; do
  [ -s "$shots/$area.png" ] || fail "no screenshot of $area"
done
echo "cockpit browser: passed; screenshots in $shots"
