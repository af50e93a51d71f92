#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, configure once, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVEX_BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/packages.sh"

# Configure every time: it is quick, and a folder that gains its first
# CMakeLists.txt (after a merge, say) is only seen by a fresh configure.
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" > /dev/null
else
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# With Ninja, automoc is not re-run when a configure adds headers to a target;
# dropping its stamps makes it re-scan (cheap: unchanged files are not re-mocced).
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete
cmake --build "$BUILD_DIR" --parallel "${TARVEX_JOBS:-$(nproc)}"
