#!/usr/bin/env bash
# Sets up, builds the programs and starts the game program.
#   scripts/run.sh [data folder] [arguments for the game]
# Builds Dunmarch, DunmarchDataKey, FerrowindRekindled and libfendrix.so into
# <build>/bin. The game runs in the data folder, where it looks for its
# archives. Without a folder it runs on the demo data set: DemoData is built
# too and writes the set into <build>/demodata/ when the set is missing or
# older than the program, and the set's container key is stored when the
# registry holds none. Without a display it runs headless:
# SDL_VIDEODRIVER=offscreen is set when neither DISPLAY nor WAYLAND_DISPLAY is.
#   BUILD_DIR   the build folder (default: build/ in the source tree)
#   JOBS        parallel build jobs (default: the number of processors)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# The game is started from inside the data folder: a relative build folder
# must not be read from there.
[[ "$build" == /* ]] || build=$PWD/$build
jobs=${JOBS:-$(nproc)}
programs=(Dunmarch DunmarchDataKey FerrowindRekindled fendrix)
archives=(data_win32.pak voices_win32.pak music_win32.pak configs_win32.pak.crypt interface_win32.pak.crypt)
# The key the demo set's containers are enciphered with; it goes to the
# install step on standard input only.
demo_key=qZmwt4hRKDVN271e

if [[ $# -ge 1 ]]; then
    data=$1
    if [[ ! -d "$data" ]]; then
        echo "run.sh: no data folder $data" >&2
        exit 2
    fi
else
    data=$build/demodata
    programs+=(DemoData)
fi
if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: JOBS must be a positive number, not $jobs" >&2
    exit 2
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

if [[ $# -eq 0 ]]; then
    writer=$build/bin/DemoData
    stale=0
    for archive in "${archives[@]}"; do
        if [[ ! -f "$data/$archive" || "$writer" -nt "$data/$archive" ]]; then
            stale=1
        fi
    done
    if [[ $stale -eq 1 ]]; then
        # Written beside the set and moved in whole, so that a failed write
        # leaves no mix of old and new archives behind.
        fresh=$(mktemp -d "$build/demodata-new-XXXXXX")
        if ! "$writer" "$fresh"; then
            rm -rf "$fresh"
            echo "run.sh: DemoData could not write the demo data set" >&2
            exit 1
        fi
        mkdir -p "$data"
        for archive in "${archives[@]}"; do
            mv -f "$fresh/$archive" "$data/$archive"
        done
        rm -rf "$fresh"
    fi
    printf '%s\n' "$demo_key" | "$build/bin/DunmarchDataKey" --if-none
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
    export SDL_VIDEODRIVER=offscreen
fi

cd "$data"
# The game keeps the interface's own file (the hints shown) beside its
# program files; the archives alone leave no such folder on disk.
mkdir -p bin_win32 2>/dev/null || true
exec "$build/bin/Dunmarch" "${@:2}"
