#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${TARVEX_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "[run] no display found: starting on the offscreen platform"
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/bin/tarvex" "$@"
