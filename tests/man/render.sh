#!/usr/bin/env bash
# Renders every manual page at 80 columns as a reader's terminal shows it,
# with mandoc and with man's own formatter (groff): any warning of either
# fails (a line that cannot be broken, say). Then checks what the pages must
# say, in each page's rendered text: a table of (page, section, text that
# must be there | !text that must not).
#   render.sh <generated page>...
set -euo pipefail
[ $# -gt 0 ] || { echo "man render: no pages given" >&2; exit 1; }
for tool in mandoc man; do
  command -v "$tool" >/dev/null || { echo "man render: $tool is not installed (scripts/deps installs it)" >&2; exit 1; }
done
fail=0
bad() { echo "man render: $*" >&2; fail=1; }
declare -A text
for page in "$@"; do
  name=$(basename "$page" .8)
  if ! out=$(mandoc -T utf8 -W warning,stop -O width=80 "$page" 2>&1 >/dev/null); then
    bad "$name: mandoc: $out"
  fi
  warnings=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || bad "$name: man --warnings: $warnings"
  text[$name]=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -bx)
  while IFS= read -r line; do
    [ "${#line}" -le 80 ] || bad "$name: a line wider than 80 columns: $line"
  done <<<"${text[$name]}"
done

# The text of one section of a rendered page (heading to the next heading).
section() { awk -v h="$2" '/^[A-Z][A-Z ]*$/ { on = ($0 == h); next } on' <<<"${text[$1]}" | tr -s ' \n' ' '; }

checks=(
  # every page: the two standard options in the synopsis and what they do
  "SOVmonsetup|SYNOPSIS|--help | --version" "SOVlauncher|SYNOPSIS|--help | --version"
  "sovprodreg|SYNOPSIS|--help | --version" "volrecfix|SYNOPSIS|--help | --version"
  "raidsvcsetup|SYNOPSIS|--help | --version" "sovrelease|SYNOPSIS|--help | --version"
  "SOVcoresrv|SYNOPSIS|--help | --version" "SOVcoresrv|DESCRIPTION|--help Print the usage on standard output and exit"
  # the core service's unit and what it confines
  "SOVcoresrv|THE UNIT|ProtectSystem=strict" "SOVcoresrv|FILES|/lib/systemd/system/SOVcoresrv.service"
  "SOVmonsetup|DESCRIPTION|--help Print the usage on standard output and exit"
  "SOVlauncher|DESCRIPTION|--help Print the usage on standard output and exit"
  "sovprodreg|DESCRIPTION|--help Print the usage on standard output and exit"
  "volrecfix|DESCRIPTION|--help Print the usage on standard output and exit"
  "sovrelease|DESCRIPTION|--help Print the usage on standard output and exit"
  "raidsvcsetup|DESCRIPTION|--help and --version, recognised first"
  # the catalogue's stand-in text, whose first word is also a macro name
  "SOVmonsetup|FILES|\"No Such Name\""
  # the console's real exit statuses and number entries
  "SOVmonsetup|EXIT STATUS|1 Standard output could not be written: the usage, the version, or a start-up"
  "SOVmonsetup|EXIT STATUS|!always exits with status 0"
  "SOVmonsetup|DESCRIPTION|an optional leading minus followed by digits"
  "SOVmonsetup|DESCRIPTION|!digits only"
  "SOVmonsetup|DESCRIPTION|systemctl start SOVcoresrv"
  # volrecfix's message for a damaged record count
  "volrecfix|DIAGNOSTICS|path record count N does not match its size !"
  "volrecfix|EXIT STATUS|!without a message, the header's record count"
  # sovrelease's example as a new tree prints it
  "sovrelease|EXAMPLES|\$ sovrelease SORVANE/HostWarden Version 3.9 A value"
  "sovrelease|EXAMPLES|!Version 3.90"
  # raidsvcsetup's statuses and its repeatable install
  "raidsvcsetup|EXIT STATUS|0 Every step succeeded or had been done already"
  "raidsvcsetup|EXIT STATUS|1 A step failed"
  "raidsvcsetup|EXIT STATUS|!always exits with status 0"
  "raidsvcsetup|DESCRIPTION|its own values kept and only the keys it lacks added"
  # the status of an answer that standard output could not take
  "SOVlauncher|EXIT STATUS|1 only when standard output could not be"
  "sovmonctl|EXIT STATUS|4 The command was done, but its answer could not be written"
  "sovprodreg|EXIT STATUS|34 The command was done, but what it printed could not be written"
  "sovrelease|EXIT STATUS|3 The version line could not be written"
  "volrecfix|EXIT STATUS|1 The new file was written, but the messages could not be written"
  "raidsvcsetup|EXIT STATUS|or the usage could not be written to"
)
for c in "${checks[@]}"; do
  IFS='|' read -r name heading want <<<"$c"
  [ -n "${text[$name]+x}" ] || { bad "$name: page not given"; continue; }
  body=$(section "$name" "$heading")
  if [ "${want:0:1}" = '!' ]; then
    ! grep -qF -- "${want:1}" <<<"$body" || bad "$name $heading says '${want:1}'"
  else
    grep -qF -- "$want" <<<"$body" || bad "$name $heading lacks '$want': $body"
  fi
done
[ "$fail" = 0 ] || exit 1
echo "man render: $# pages render clean at 80 columns and say what they must"
