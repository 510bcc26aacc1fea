# Sourced by the bench scripts that time a staged program in a sandboxed
# scratch tree; needs here, stage and agent_dir set.
#   scratch_tree NAME PROGRAM TOOL...
# checks that the tools are there and PROGRAM is staged, then makes $work
# (removed at exit) and an initialised sandbox tree $tree inside it.
scratch_tree() {
  local name=$1 program=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: needs $tool" >&2; exit 2; }
  done
  [ -x "$stage/bin/$program" ] || { echo "$name: no staged $program in $stage (build first)" >&2; exit 2; }
  work=$(mktemp -d /tmp/sov-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  tree="$work/tree"
  "$here/../scripts/sandbox" --stage "$stage" --agent-dir "$agent_dir" --tree "$tree" --init-only >/dev/null
}
