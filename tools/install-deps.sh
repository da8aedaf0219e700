#!/usr/bin/env bash
# The one list of system packages the program, its tests and benchmarks need on
# Debian 12. Idempotent: when everything is present it returns without touching
# the package manager.
#   tools/install-deps.sh          packages to build, run and test
#   tools/install-deps.sh --tests  also the independent readers the tests open our files with
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ pkg-config
  # Qt 6 with SVG and image-format plugins
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins libgl-dev libxkbcommon-dev
  # storage, interchange, security
  libzip-dev nlohmann-json3-dev libsqlite3-dev sqlite3 zlib1g-dev libpugixml-dev libssl-dev
  # spelling
  libenchant-2-dev hunspell-en-us
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # headless runs and looking at output
  xvfb xauth poppler-utils fontconfig
)

# Test-only: an independent word processor, XML, desktop-entry and ebook checkers
# that read what we write. Never needed to build or run the program.
TEST_PACKAGES=(
  libreoffice-writer libxml2-utils desktop-file-utils shared-mime-info epubcheck
)

if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root to install them." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
