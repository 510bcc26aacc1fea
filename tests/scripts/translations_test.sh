#!/usr/bin/env bash
# po/check on the tree as it is, and on copies with the faults it is there
# to find: a message marked in a source that no translation has, and a
# translation whose conversions do not match its message's.
#   translations_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sov-po-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "translations: $*" >&2; exit 1; }

# A copy of what the check reads, with one change made by the command given.
copy() {
  rm -rf "$work/tree"
  mkdir "$work/tree"
  cp -a "$src/sovmonctl" "$src/po" "$work/tree/"
  (cd "$work/tree" && eval "$1")
}

# The case, the change, whether the check passes, a line its report holds.
cases=(
  "as it is|true|pass|"
  "a new message|printf '%s\n' 'const char *x = _(\"a message no one translated\");' >>sovmonctl/document.cpp|fail|msgid \"a message no one translated\""
  "a new message only named|printf '%s\n' 'const char *y = N_(\"a named message\");' >>sovmonctl/main.cpp|fail|msgid \"a named message\""
  "a conversion lost|sed -i 's/^msgstr \"%s: 読み込めません\"/msgstr \"読み込めません\"/' po/ja.po|fail|msgfmt --check"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name change expected line <<<"$c"
  copy "$change"
  if report=$(bash "$src/po/check" "$work/tree" 2>&1); then got=pass; else got=fail; fi
  [ "$got" = "$expected" ] || fail "$name: the check should $expected: $report"
  [ -z "$line" ] || grep -qF -- "$line" <<<"$report" || fail "$name: the report does not name '$line': $report"
done
echo "translations: checked"
