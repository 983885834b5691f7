#!/usr/bin/env bash
# Sets up, configures, builds and runs every test. Exits non-zero on any failure.
#   SANITIZE=address,undefined scripts/test.sh   builds and tests under sanitizers
#   SANITIZE=thread scripts/test.sh -L threads   builds the programs that start
#                                                 threads under ThreadSanitizer (in
#                                                 build-tsan/) and runs them
#   BUILD_DIR=...                                 chooses the build folder
# Further arguments go to ctest.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${SANITIZE:-}
if [[ "$sanitize" == *thread* ]]; then
    build=${BUILD_DIR:-$root/build-tsan}
    build_type=RelWithDebInfo
elif [[ -n "$sanitize" ]]; then
    build=${BUILD_DIR:-$root/build-sanitize}
    build_type=RelWithDebInfo
else
    build=${BUILD_DIR:-$root/build}
    build_type=Release
fi
jobs=${JOBS:-$(nproc)}

# Only the threaded programs when only they run.
targets=()
if [[ "$*" == "-L threads" ]]; then
    targets=(--target threaded_tests)
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DSANITIZE="$sanitize"
cmake --build "$build" -j "$jobs" "${targets[@]}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
