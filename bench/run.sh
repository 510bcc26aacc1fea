#!/usr/bin/env bash
# Benchmarks (by hand, as root): console start-up against whiptail, and the
# CPU panel's OK on a server with many processors.
#   bench/run.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$("$here/../scripts/build" | tail -n 1)
"$build/bench/menu_startup_bench" "${1:-15}"
# The CPU panel's OK over many processors (stand-in writes, no screen).
"$build/bench/cpu_ok_bench" 256 5
"$build/bench/cpu_ok_bench" 1024 3
