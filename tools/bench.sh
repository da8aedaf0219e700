#!/usr/bin/env bash
# Builds in Release and runs every benchmark (or those whose program name
# matches the first argument). Extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
export QT_QPA_PLATFORM=offscreen
filter="${1:-}"
shift || true
for program in build/release/bench/bench_*; do
  [ -x "$program" ] || continue
  case "$(basename "$program")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$program")"
  "$program" "$@"
done
