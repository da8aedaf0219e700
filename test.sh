#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
cmake --preset release >/dev/null
cmake --build --preset release
export QT_QPA_PLATFORM=offscreen
ctest --preset release "$@"
