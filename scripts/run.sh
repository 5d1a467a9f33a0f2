#!/usr/bin/env bash
# Builds the program and starts it on the desktop's display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found. Run the program headless with one of:" >&2
  echo "  xvfb-run -a build/stat3zk/stat3zk" >&2
  echo "  QT_QPA_PLATFORM=offscreen build/stat3zk/stat3zk" >&2
  exit 1
fi
exec build/stat3zk/stat3zk "$@"
