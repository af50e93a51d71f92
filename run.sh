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

# ini_value FILE SECTION KEY: a value of the settings file, empty when absent.
ini_value() {
  [ -f "$1" ] || return 0
  awk -v section="[$2]" -v key="$3" '
    /^[ \t]*\[/ { inside = ($0 == section); next }
    inside {
      eq = index($0, "=")
      if (eq == 0) next
      k = substr($0, 1, eq - 1); v = substr($0, eq + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", k); gsub(/^[ \t"]+|[ \t"\r]+$/, "", v)
      if (k == key) { print v; exit }
    }' "$1"
}

# Without a card address in the settings, or with the simulator's own, a card
# simulator stands in for the hardware while the application runs.
DATA_DIR="${TARVEX_DATA_DIR:-$BUILD_DIR/bin}"
CARD_IP="$(ini_value "$DATA_DIR/tarvexcfg" network controllerIp)"
CARD_PORT="$(ini_value "$DATA_DIR/tarvexcfg" network controllerPort)"
# set_card_address FILE: points the settings at the simulator, keeping every
# other line (the application reads the address at start-up).
set_card_address() {
  mkdir -p "$(dirname "$1")"
  local tmp="$1.run-tmp"
  { [ -f "$1" ] && cat "$1"; true; } | awk '
    /^[ \t]*\[/ {
      if (inside && !done) { print "controllerIp=127.0.0.1"; print "controllerPort=8888"; done = 1 }
      inside = ($0 == "[network]")
    }
    inside && /^[ \t]*controller(Ip|Port)[ \t]*=/ { next }
    { print }
    END {
      if (!done) {
        if (!inside) { print ""; print "[network]" }
        print "controllerIp=127.0.0.1"; print "controllerPort=8888"
      }
    }' >"$tmp" && mv "$tmp" "$1"
}

if [ -z "$CARD_IP" ]; then
  set_card_address "$DATA_DIR/tarvexcfg"
  echo "[run] no card address configured: using the card simulator (127.0.0.1:8888)"
  CARD_IP=127.0.0.1; CARD_PORT=8888
fi
if [ "$CARD_IP" = "127.0.0.1" ] && [ "${CARD_PORT:-8888}" = "8888" ]; then
  SIM_LOG="$BUILD_DIR/cardsim.log"
  "$BUILD_DIR/bin/tarvex-cardsim" --listen 127.0.0.1 --port 8888 >"$SIM_LOG" 2>&1 &
  SIM_PID=$!
  trap 'kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true' EXIT
  echo "[run] card simulator on 127.0.0.1:8888 (log: $SIM_LOG)"
fi

set +e
"$BUILD_DIR/bin/tarvex" "$@"
exit $?
