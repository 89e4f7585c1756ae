#!/usr/bin/env bash
# Screenshots of the main windows at 1024x768 and 1366x768, for review:
# build/desktop-screenshots/<size>/*.png. Runs the real program on a demo
# installation against the reference server, on an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QUORVEL_BUILD_DIR:-build}
if [ ! -x "$BUILD/quorvel" ]; then
  bash scripts/deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD" -j "$(nproc)"
fi
exec /usr/bin/python3 tests/desktop/clerk_day.py --build "$BUILD" --source "$PWD" --screenshots
