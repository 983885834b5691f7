#!/usr/bin/env bash
# Sets up, builds the programs and starts the game program.
#   scripts/run.sh [data folder] [arguments for the game]
# Builds Dunmarch, DunmarchDataKey, FerrowindRekindled and libfendrix.so into
# <build>/bin. The game runs in the data folder (the current folder when none
# is given), where it looks for its archives. Without a display it runs
# headless: SDL_VIDEODRIVER=offscreen is set when neither DISPLAY nor
# WAYLAND_DISPLAY is.
#   BUILD_DIR   the build folder (default: build/ in the source tree)
#   JOBS        parallel build jobs (default: the number of processors)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
data=${1:-$PWD}
programs=(Dunmarch DunmarchDataKey FerrowindRekindled fendrix)

if [[ ! -d "$data" ]]; then
    echo "run.sh: no data folder $data" >&2
    exit 2
fi
if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: JOBS must be a positive number, not $jobs" >&2
    exit 2
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
    export SDL_VIDEODRIVER=offscreen
fi

cd "$data"
exec "$build/bin/Dunmarch" "${@:2}"
