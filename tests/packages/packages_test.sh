#!/usr/bin/env bash
# Builds the two Debian packages with CPack, checks their metadata and file
# lists, then installs them in a sandbox (an empty agent tree at the agent
# directory, and a private copy of dpkg's database: the host's packages are
# never changed), runs the installed tools, and removes and purges them.
#
#   packages_test.sh <build dir> <source dir> <agent dir> <version>
set -euo pipefail
build=$1 src=$2 agent=$3 version=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() { echo "packages: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/sov-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
tools=$work/pkg/sorvane-hw-tools_${version}_$arch.deb
standin=$work/pkg/sorvane-hw-standin_${version}_$arch.deb
[ -f "$tools" ] && [ -f "$standin" ] || { ls "$work/pkg"; fail "expected $tools and $standin"; }

# Metadata: name, version of the project, dependencies computed from the
# binaries; the tools do not require the stand-in, so they can sit beside the
# real agent.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$tools" Version)" = "$version" ] || fail "tools version $(field "$tools" Version)"
[ "$(field "$standin" Version)" = "$version" ] || fail "stand-in version $(field "$standin" Version)"
tdeps=$(field "$tools" Depends)
for dep in libc6 libnewt0.52 libslang2; do
  grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$tdeps" || fail "tools Depends lacks $dep: $tdeps"
done
grep -q sorvane <<<"$tdeps" && fail "tools must not depend on the stand-in: $tdeps"
sdeps=$(field "$standin" Depends)
grep -q libc6 <<<"$sdeps" || fail "stand-in Depends lacks libc6: $sdeps"
grep -q libnewt <<<"$sdeps" && fail "stand-in needs no newt: $sdeps"
grep -q "administration tools" <<<"$(field "$tools" Description)" || fail "tools description"

# File lists (files only, under the agent directory).
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort; }
a=${agent#/}
{
  for p in SOVlauncher SOVmonsetup raidsvcsetup sovprodreg sovrelease volrecfix; do
    echo "$a/bin/$p"
    echo "$a/man/man8/$p.8"
  done
  echo "$a/data/E_ctlpanel.rc"
  echo "$a/data/J_ctlpanel.rc"
} | sort >"$work/tools.expected"
{
  echo "$a/bin/SOVcoresrv"
  for l in libhostbase.so libhwprobe.so libdevaccess.so libdevaccessipmi.so sovsensor.dll \
           prodtable.dll prodregacc.dll produpdate.dll; do
    echo "$a/lib/$l"
  done
  (cd "$src/data" && find defaults -type f) | sed "s|^|$a/data/|"
} | sort >"$work/standin.expected"
files "$tools" >"$work/tools.files"
files "$standin" >"$work/standin.files"
diff -u "$work/tools.expected" "$work/tools.files" || fail "tools file list"
diff -u "$work/standin.expected" "$work/standin.files" || fail "stand-in file list"
dpkg-deb -e "$standin" "$work/standin.control"
[ -x "$work/standin.control/postinst" ] && [ -x "$work/standin.control/postrm" ] || fail "stand-in scripts"

# Install, run, remove in the sandbox, on an empty agent tree.
mkdir -p "$work/tree"
cp -a /var/lib/dpkg "$work/admin"
# A host dpkg run caught half-way leaves journal entries that would make the
# copy look interrupted; its status file alone is a consistent state.
rm -f "$work/admin/updates/"*
host_before=$(dpkg-query -W -f='${Package}\n' 'sorvane-hw-*' 2>/dev/null || true)
bash "$src/scripts/sandbox" --tree "$work/tree" -- \
  bash "$here/in_sandbox.sh" "$work/admin" "$agent" "$standin" "$tools"
host_after=$(dpkg-query -W -f='${Package}\n' 'sorvane-hw-*' 2>/dev/null || true)
[ -z "$host_before$host_after" ] || fail "the host's dpkg database knows $host_before$host_after"
[ -z "$(ls -A "$work/tree")" ] || { ls -R "$work/tree"; fail "the purge left files in the agent tree"; }
echo "packages: built, checked, installed, run and removed"
