#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Ombrine Write.
#   ./run.sh [document]            open the program (with a document)
#   ./run.sh --convert IN OUT      convert without a window
#   ./run.sh --help                every headless form
# Paths are taken from where run.sh is called. Build chatter goes to stderr:
# stdout belongs to the program (--preflight prints JSON).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
(
  cd "$root"
  tools/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target ombrine-write
) >&2
exec "$root/build/release/src/app/ombrine-write" "$@"
