#!/usr/bin/env bash
# Completes one command line with sovmonctl's installed completion, as bash
# does at a TAB with the cursor at the end of the line.
#   completion_harness.sh COMPLETIONS_DIR LINE
# The completion is loaded as bash-completion loads it (by the command's
# name, from COMPLETIONS_DIR given as the user's directory) and the function
# `complete -p sovmonctl` names is called with COMP_WORDS, COMP_CWORD,
# COMP_LINE and COMP_POINT set. The words are split as readline splits
# them: at blanks, and around "=" and ":" (COMP_WORDBREAKS). Outside
# readline there is no compopt: a stand-in records what it was asked.
# Prints "reply:WORD" for each of COMPREPLY, "compopt:ARGS" for each
# compopt, and "noise:LINE" for each line the function printed itself.
completions=$1
line=$2
BASH_COMPLETION_USER_DIR=${completions%/completions}
source /usr/share/bash-completion/bash_completion
__load_completion sovmonctl || { echo "no completion loaded for sovmonctl from $completions" >&2; exit 2; }
function=$(complete -p sovmonctl | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "no completion function for sovmonctl" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sov-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
compopt() {
  local IFS=' '
  printf 'compopt:%s\n' "$*" >>"$work/compopt"
}

read -r -a COMP_WORDS <<<"$(sed 's/\([=:]\)/ \1 /g' <<<"$line")"
if [[ $line == *" " ]]; then COMP_WORDS+=(""); fi
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMP_TYPE=9
COMP_KEY=9
COMPREPLY=()
"$function" sovmonctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]-}" >"$work/out" 2>"$work/err"
for reply in "${COMPREPLY[@]}"; do printf 'reply:%s\n' "$reply"; done
cat "$work/compopt" 2>/dev/null || true
sed 's/^/noise:/' "$work/out" "$work/err"
