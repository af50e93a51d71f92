#!/usr/bin/env bash
# A ThreadSanitizer run. Qt's locks and queued calls are only seen by the
# sanitizer when Qt itself is built with it, so this builds Debian's qtbase
# source (the installed version) with -fsanitize=thread once, builds the
# project against it, runs the tests and fails on any report outside Qt.
#   scripts/tsan.sh [test-name regex]      e.g. scripts/tsan.sh 'import|mark'
# Everything lands in build-tsan/ (TARVEX_TSAN_DIR): Qt takes about 12 min
# and 4 GB while it builds the first time (0.7 GB kept), the project about
# 10 min and 4 GB, the tests about 8 min.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="${TARVEX_TSAN_DIR:-$ROOT/build-tsan}"
JOBS="${TARVEX_JOBS:-$(nproc)}"
# The run script's test builds the project again from scratch: nothing of
# ours runs threaded there.
PATTERN="${1:-^(?!tst_runscript$)}"

"$ROOT/scripts/packages.sh"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

LAUNCHER=()
if command -v ccache > /dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

QT_VERSION="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
QT_UPSTREAM="${QT_VERSION%%+*}"
QT_UPSTREAM="${QT_UPSTREAM%%-*}"
QT_PREFIX="$WORK/qt-$QT_UPSTREAM"
if [ ! -f "$QT_PREFIX/lib/libQt6Core.so" ]; then
  mkdir -p "$WORK/qt-source"
  cd "$WORK/qt-source"
  if ! ls qt6-base_*.orig.tar.* > /dev/null 2>&1; then
    if ! apt-get source --download-only qt6-base="$QT_VERSION" > /dev/null 2>&1; then
      # No source lists yet: the binary lists' mirrors serve the sources too.
      if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/tarvex-src.list > /dev/null
      fi
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && grep -q '^Types: deb$' "$f" || continue
        sed 's/^Types: deb$/Types: deb-src/' "$f" | $SUDO tee "/etc/apt/sources.list.d/tarvex-src-$(basename "$f")" > /dev/null
      done
      $SUDO apt-get update -q
      apt-get source --download-only qt6-base="$QT_VERSION"
    fi
  fi
  rm -rf "qtbase-everywhere-src-$QT_UPSTREAM"
  tar xf qt6-base_*.orig.tar.*
  # Only what the project links; glib and D-Bus stay out (uninstrumented).
  # Child processes are started by fork, not by a clone sharing the parent's
  # memory: the sanitizer would take that for a fork and stop following the
  # parent's locks.
  cmake -S "qtbase-everywhere-src-$QT_UPSTREAM" -B "$WORK/qt-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    -DFEATURE_sanitize_thread=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_glib=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_xcb=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_libudev=OFF -DFEATURE_icu=ON -DFEATURE_forkfd_pidfd=OFF "${LAUNCHER[@]}"
  cmake --build "$WORK/qt-build" --parallel "$JOBS"
  cmake --install "$WORK/qt-build"
  # Qt's own translations are found beside its libraries.
  ln -sfn /usr/share/qt6/translations "$QT_PREFIX/translations"
  rm -rf "$WORK/qt-build" "$WORK/qt-source/qtbase-everywhere-src-$QT_UPSTREAM"
fi

# Serial port and the translation tools come from the system: the same
# version, so the serial library binds to the instrumented core.
BUILD="$WORK/project"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$QT_PREFIX" -DQt6_DIR="$QT_PREFIX/lib/cmake/Qt6" \
  -DQt6SerialPort_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6SerialPort \
  -DQt6LinguistTools_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6LinguistTools \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" "${LAUNCHER[@]}" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread -Wl,--strip-debug" > /dev/null
cmake --build "$BUILD" --parallel "$JOBS"

TARVEX_JOBS="$JOBS" python3 "$ROOT/scripts/tsan_report.py" "$BUILD" "$WORK/logs" \
  "$ROOT/scripts/tsan-qt.supp" "$PATTERN"
