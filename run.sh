#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Ombrine Write.
#   ./run.sh [document]            open the program (with a document)
#   ./run.sh --convert IN OUT      convert without a window
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ombrine-write
exec build/release/src/app/ombrine-write "$@"
