#!/usr/bin/env bash
# Sets up, configures, builds and runs every test. Exits non-zero on any failure.
#   SANITIZE=address,undefined scripts/test.sh   builds and tests under sanitizers
#   BUILD_DIR=...                                 chooses the build folder
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${SANITIZE:-}
if [[ -n "$sanitize" ]]; then
    build=${BUILD_DIR:-$root/build-sanitize}
    build_type=RelWithDebInfo
else
    build=${BUILD_DIR:-$root/build}
    build_type=Release
fi
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DSANITIZE="$sanitize"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
