#!/usr/bin/env bash
# Benchmarks (by hand, as root): console start-up against whiptail.
#   bench/run.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$("$here/../scripts/build" | tail -n 1)
"$build/bench/menu_startup_bench" "${1:-15}"
