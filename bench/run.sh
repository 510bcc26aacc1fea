#!/usr/bin/env bash
# Benchmarks (by hand, as root): console start-up against whiptail, the CPU
# panel's OK on a server with many processors, and the file-system panel's
# open and OK on one with many mounts.
#   bench/run.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$("$here/../scripts/build" | tail -n 1)
"$build/bench/menu_startup_bench" "${1:-15}"
# The CPU panel's OK over many processors (stand-in writes, no screen).
"$build/bench/cpu_ok_bench" 256 5
"$build/bench/cpu_ok_bench" 1024 3
"$build/bench/cpu_ok_bench" 8192 3
# The file-system panel's open and OK over many mounts (no screen).
"$build/bench/fs_panel_bench" 1000 5
"$build/bench/fs_panel_bench" 10000 3
"$build/bench/fs_panel_bench" 20000 3
# sovmonctl over many mounts and processors, its tree on tmpfs.
TMPDIR=/dev/shm "$build/bench/sovmonctl_scale" 3
