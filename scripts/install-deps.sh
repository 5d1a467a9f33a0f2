#!/usr/bin/env bash
# Installs the Debian packages the program needs to build and run; with "--test",
# also those the test suite needs (LibreOffice, Xvfb, poppler, zip tools, the package
# test's dpkg-dev, desktop-file-utils, shared-mime-info, xmllint and xdotool, and clang with
# its runtime libraries, libFuzzer among them, for the fuzz targets).
set -euo pipefail

packages=(cmake g++ ninja-build ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-5compat-dev qt6-translations-l10n
  libsqlite3-dev libzip-dev libdeflate-dev libpugixml-dev fonts-dejavu-core xdg-utils)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth libreoffice-calc-nogui poppler-utils zip unzip sqlite3 python3
    dpkg-dev desktop-file-utils shared-mime-info libxml2-utils xdotool clang libclang-rt-dev)
fi
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libbenchmark-dev libxlsxwriter-dev time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "Please install: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
