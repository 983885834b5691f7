#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build one after the other, each from its
# seeds (written by the build) and with its keyword dictionary, at the
# longest input its source names ("// fuzz max_len: N", 4096 without), for
# a fixed time, at the lowest priority. A run ends at its first finding, except for
# the targets named in FUZZ_KEEP_GOING, which run in libFuzzer's fork mode to
# the end of their time and keep every finding. Findings and logs go below
# the build folder; a summary line per target (runs, coverage, findings,
# seconds, max_len, dictionary entries) goes to stdout.
#   scripts/fuzz.sh [build folder, default build-fuzz] [seconds per target, default 300] [target ...]
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-300}
shift $(( $# > 2 ? 2 : $# ))
build=$(cd "$root" && cd "$build" && pwd)

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(cd "$build/fuzz/seeds" && ls)
fi

# The longest input the target's source names.
max_len_of() {
    local cmake_file source
    cmake_file=$(grep -rlE --include=CMakeLists.txt "dunmarch_fuzzer\($1 " "$root/fuzz" | head -n 1)
    if [[ -n "$cmake_file" ]]; then
        source=$(grep -oE "dunmarch_fuzzer\($1 SOURCE [^ )]+" "$cmake_file" | head -n 1 | awk '{print $3}')
        sed -n 's|^// fuzz max_len: \([0-9][0-9]*\)$|\1|p' "$(dirname "$cmake_file")/$source" | head -n 1 | grep . && return
    fi
    echo 4096
}

mkdir -p "$build/fuzz/corpus" "$build/fuzz/logs" "$build/fuzz/findings"
for target in "${targets[@]}"; do
    binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
    if [[ -z "$binary" ]]; then
        echo "$target: not built" >&2
        continue
    fi
    corpus="$build/fuzz/corpus/$target"
    mkdir -p "$corpus" "$build/fuzz/findings/$target"
    cp -n "$build/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null
    max_len=$(max_len_of "$target")
    options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/fuzz/findings/$target/")
    if [[ " ${FUZZ_KEEP_GOING:-} " == *" $target "* ]]; then
        options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    dictionary="$root/fuzz/dict/${target%_fuzz}.dict"
    [[ -f "$dictionary" ]] && options+=(-dict="$dictionary")
    log="$build/fuzz/logs/$target.log"
    start=$(date +%s)
    nice -n 19 "$binary" "${options[@]}" "$corpus" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
    [[ -z "$runs" ]] && runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
    entries=$(grep -o 'Dictionary: [0-9]* entries' "$log" | head -n 1 | grep -o '[0-9]*')
    findings=$(ls "$build/fuzz/findings/$target" | wc -l)
    echo "$target: exit $status, ${runs:-?} runs, cov ${cov:-?}, $findings findings in $(( $(date +%s) - start )) s," \
         "$(ls "$corpus" | wc -l) corpus files, max_len $max_len, ${entries:-no} dictionary entries"
done
