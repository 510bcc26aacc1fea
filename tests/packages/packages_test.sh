#!/usr/bin/env bash
# Builds the three Debian packages with CPack, checks them with lintian and
# checks their metadata and file lists, then installs them in a sandbox (an
# empty agent tree at the agent directory, private /usr and /etc, and a
# private copy of dpkg's database: the host's packages and files are never
# changed), runs the installed tools as an administrator would, and removes
# and purges them.
#
#   packages_test.sh <build dir> <source dir> <agent dir> <version> <console check>
set -euo pipefail
build=$1 src=$2 agent=$3 version=$4 console_check=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() { echo "packages: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
tools=$work/pkg/sorvane-hw-tools_${version}_$arch.deb
standin=$work/pkg/sorvane-hw-standin_${version}_$arch.deb
cockpit=$work/pkg/sorvane-hw-cockpit_${version}_all.deb
[ -f "$tools" ] && [ -f "$standin" ] && [ -f "$cockpit" ] || { ls "$work/pkg"; fail "expected $tools, $standin and $cockpit"; }

# Debian's own checks, at lintian's default level: nothing to report.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps --tests installs it)"
status=0
# lintian leaves files of its own in its TMPDIR: the work directory's.
mkdir "$work/lintian-tmp"
lint=$(TMPDIR=$work/lintian-tmp lintian --fail-on error,warning "$tools" "$standin" "$cockpit" 2>&1) || status=$?
if [ "$status" != 0 ] || grep -q '^[EW]: ' <<<"$lint"; then
  printf '%s\n' "$lint" >&2
  fail "lintian: status $status"
fi

# Metadata: name, version of the project, the maintainer set at configure
# time, dependencies computed from the binaries; the tools need an agent (the
# virtual package that the stand-in, or a real agent's package, provides),
# not the stand-in itself, so they can sit beside the real agent.
field() { dpkg-deb -f "$1" "$2"; }
maintainer=$(sed -n 's/^SOV_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
for deb in "$tools" "$standin" "$cockpit"; do
  [ "$(field "$deb" Maintainer)" = "$maintainer" ] || fail "$deb maintainer '$(field "$deb" Maintainer)'"
done
grep -q '@localhost' <<<"$maintainer" && fail "maintainer $maintainer"
[ "$(field "$tools" Version)" = "$version" ] || fail "tools version $(field "$tools" Version)"
[ "$(field "$standin" Version)" = "$version" ] || fail "stand-in version $(field "$standin" Version)"
tdeps=$(field "$tools" Depends)
for dep in libc6 libnewt0.52 libslang2 libsystemd0; do
  grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$tdeps" || fail "tools Depends lacks $dep: $tdeps"
done
grep -q '\(^\|, \)sorvane-hw-agent\(,\|$\)' <<<"$tdeps" || fail "tools Depends lacks sorvane-hw-agent: $tdeps"
grep -q sorvane-hw-standin <<<"$tdeps" && fail "tools must not depend on the stand-in: $tdeps"
[ "$(field "$standin" Provides)" = sorvane-hw-agent ] || fail "stand-in Provides '$(field "$standin" Provides)'"
sdeps=$(field "$standin" Depends)
grep -q libc6 <<<"$sdeps" || fail "stand-in Depends lacks libc6: $sdeps"
grep -q libnewt <<<"$sdeps" && fail "stand-in needs no newt: $sdeps"
grep -q "administration tools" <<<"$(field "$tools" Description)" || fail "tools description"
# The page: files only, over the tools' sovmonctl of the same version and
# Cockpit's bridge.
[ "$(field "$cockpit" Architecture)" = all ] || fail "cockpit architecture $(field "$cockpit" Architecture)"
[ "$(field "$cockpit" Version)" = "$version" ] || fail "cockpit version $(field "$cockpit" Version)"
[ "$(field "$cockpit" Depends)" = "cockpit-bridge, sorvane-hw-tools (= $version)" ] \
  || fail "cockpit Depends: $(field "$cockpit" Depends)"

# File lists (files and links; a link as "path -> target").
files() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { s = $6; if ($1 ~ /^l/) s = s " -> " $8; print s }' | sed 's|^\./||' | sort
}
docs() {
  echo "usr/share/doc/sorvane-hw-$1/changelog.gz"
  echo "usr/share/doc/sorvane-hw-$1/copyright"
  echo "usr/share/lintian/overrides/sorvane-hw-$1"
}
a=${agent#/}
{
  for p in SOVlauncher SOVmonsetup raidsvcsetup sovmonctl sovprodreg sovrelease volrecfix; do
    echo "$a/bin/$p"
    echo "usr/sbin/$p -> $agent/bin/$p"
    echo "usr/share/man/man8/$p.8.gz"
  done
  echo "$a/data/E_ctlpanel.rc"
  echo "$a/data/J_ctlpanel.rc"
  echo "$a/share/locale/ja/LC_MESSAGES/sovmonctl.mo"
  echo "usr/share/bash-completion/completions/sovmonctl"
  docs tools
} | sort >"$work/tools.expected"
{
  echo "lib/systemd/system/SOVcoresrv.service"
  echo "usr/share/man/man8/SOVcoresrv.8.gz"
  docs standin
  echo "$a/bin/SOVcoresrv"
  for l in libhostbase.so libhwprobe.so libdevaccess.so libdevaccessipmi.so sovsensor.dll \
           prodtable.dll prodregacc.dll produpdate.dll; do
    echo "$a/lib/$l"
  done
  (cd "$src/data" && find defaults -type f) | sed "s|^|$a/data/|"
} | sort >"$work/standin.expected"
files "$tools" >"$work/tools.files"
files "$standin" >"$work/standin.files"
{
  for f in manifest.json index.html app.js model.js config.js style.css po.ja.js; do
    echo "usr/share/cockpit/sorvane-hw/$f"
  done
  echo "usr/share/doc/sorvane-hw-cockpit/changelog.gz"
  echo "usr/share/doc/sorvane-hw-cockpit/copyright"
} | sort >"$work/cockpit.expected"
files "$cockpit" >"$work/cockpit.files"
diff -u "$work/cockpit.expected" "$work/cockpit.files" || fail "cockpit file list"
dpkg-deb -c "$cockpit" | grep -q ' \./opt' && fail "the cockpit package has directories in the agent's"
diff -u "$work/tools.expected" "$work/tools.files" || fail "tools file list"
diff -u "$work/standin.expected" "$work/standin.files" || fail "stand-in file list"
dpkg-deb -e "$standin" "$work/standin.control"
for script in postinst prerm postrm; do
  [ -x "$work/standin.control/$script" ] || fail "stand-in $script"
done
# The installed pages are the built ones, compressed without a name or time
# inside (gzip -n), so a rebuild gives the same package.
dpkg-deb -x "$tools" "$work/tools.x"
for p in SOVlauncher SOVmonsetup raidsvcsetup sovmonctl sovprodreg sovrelease volrecfix; do
  gz=$work/tools.x/usr/share/man/man8/$p.8.gz
  cmp -s <(gzip -dc "$gz") "$build/man/$p.8" || fail "$p.8.gz is not the built page"
  [ "$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')" = 0 ] || fail "$p.8.gz has a time stamp"
done

dpkg-deb -x "$standin" "$work/standin.x"
cmp -s <(gzip -dc "$work/standin.x/usr/share/man/man8/SOVcoresrv.8.gz") "$build/man/SOVcoresrv.8" \
  || fail "SOVcoresrv.8.gz is not the built page"

# Install, run, remove in the sandbox, on an empty agent tree.
mkdir -p "$work/tree"
cp -a /var/lib/dpkg "$work/admin"
# A host dpkg run caught half-way leaves journal entries that would make the
# copy look interrupted; its status file alone is a consistent state.
rm -f "$work/admin/updates/"*
host_files() { ls -d /usr/sbin/sovprodreg /usr/share/man/man8/sovprodreg.8.gz /lib/systemd/system/SOVcoresrv.service \
  /usr/share/doc/sorvane-hw-tools /etc/systemd/system/multi-user.target.wants/SOVcoresrv.service 2>/dev/null || true; }
host_files_before=$(host_files)
host_before=$(dpkg-query -W -f='${Package}\n' 'sorvane-hw-*' 2>/dev/null || true)
mkdir -p "$work/private"
bash "$src/scripts/sandbox" --tree "$work/tree" -- \
  bash "$here/in_sandbox.sh" "$work/admin" "$agent" "$standin" "$tools" "$work/private" "$console_check" "$cockpit"
host_after=$(dpkg-query -W -f='${Package}\n' 'sorvane-hw-*' 2>/dev/null || true)
[ -z "$host_before$host_after" ] || fail "the host's dpkg database knows $host_before$host_after"
[ "$(host_files)" = "$host_files_before" ] || fail "the host's files changed: $(host_files)"
[ -z "$(ls -A "$work/tree")" ] || { ls -R "$work/tree"; fail "the purge left files in the agent tree"; }
echo "packages: built, lintian-clean, checked, installed, run and removed"
