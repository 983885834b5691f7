#!/usr/bin/env bash
# Sets up, builds and starts the game program.
#   scripts/run.sh [data folder]
# The program runs in the data folder (the current folder when none is
# given), where it looks for its archives. Without a display it runs
# headless: SDL_VIDEODRIVER=offscreen is set when neither DISPLAY nor
# WAYLAND_DISPLAY is. BUILD_DIR chooses the build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
data=${1:-$PWD}

if [[ ! -d "$data" ]]; then
    echo "run.sh: no data folder $data" >&2
    exit 2
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target Dunmarch

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
    export SDL_VIDEODRIVER=offscreen
fi

cd "$data"
exec "$build/client/Dunmarch" "${@:2}"
