#!/usr/bin/env bash
# One package list for running and testing: installs only what is missing,
# so a second run on a prepared machine touches nothing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  libzint-dev libpolyclipping-dev
  fonts-dejavu-core fonts-croscore fonts-ocr-b fonts-wqy-microhei fonts-noto-color-emoji
  fonts-liberation2
  hp2xx gerbv
  librsvg2-bin zbar-tools
  librecad-data openscad-testing-data librsvg2-tests openclipart-svg inkscape-tutorials
  python3 python3-ezdxf
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
