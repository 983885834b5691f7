#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each from its seeds (written by the
# build) and the inputs of its past findings (fuzz/regressions/<target>/),
# with its keyword dictionary, at the longest input its source
# names ("// fuzz max_len: N", 4096 without), for a fixed time, at the lowest
# priority (FUZZ_NICE sets another niceness: on a machine busy at normal
# priority a campaign at 19 measures the machine, not the targets). The first half of a target's time runs with libFuzzer's length
# control, the second half without it (-len_control=0), so that inputs reach
# max_len and not only a little past the longest seed. JOBS targets run side
# by side (default 1). A run ends at its first finding, except for the
# targets named in FUZZ_KEEP_GOING, which run in libFuzzer's fork mode to the
# end of their time and keep every finding.
#
# Every target gets a TMPDIR of its own (below FUZZ_TMP, default /dev/shm
# where it can be written, where syncing a file costs nothing), removed
# afterwards; files a target left there after a clean run are reported.
# Findings and logs go below the build folder. At the end a table gives per
# target: runs, runs per second, coverage at the start and the end, peak
# memory, max_len, dictionary entries, findings, and "slow" below 100 runs a
# second ("slow, see source" when the source says why in a line
# "// fuzz slow: <why>"). Runs per processor second beside runs per second
# tell a slow target from a busy machine ("busy machine" when the target
# made 100 runs per second of its own processor time).
#   JOBS=4 scripts/fuzz.sh [build folder, default build-fuzz] [seconds per target, default 300] [target ...]
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-300}
shift $(( $# > 2 ? 2 : $# ))
build=$(cd "$root" && cd "$build" && pwd)
jobs=${JOBS:-1}
niceness=${FUZZ_NICE:-19}

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(cd "$build/fuzz/seeds" && ls)
fi

tmp_root=${FUZZ_TMP:-}
if [[ -z "$tmp_root" ]]; then
    if [[ -d /dev/shm && -w /dev/shm ]]; then tmp_root=/dev/shm; else tmp_root="$build/fuzz/tmp"; fi
fi
mkdir -p "$tmp_root"

# The target's source file.
source_of() {
    local cmake_file source
    cmake_file=$(grep -rlE --include=CMakeLists.txt "dunmarch_fuzzer\($1 " "$root/fuzz" | head -n 1)
    [[ -z "$cmake_file" ]] && return
    source=$(grep -oE "dunmarch_fuzzer\($1 SOURCE [^ )]+" "$cmake_file" | head -n 1 | awk '{print $3}')
    echo "$(dirname "$cmake_file")/$source"
}

# The longest input the target's source names.
max_len_of() {
    local source
    source=$(source_of "$1")
    if [[ -n "$source" ]]; then
        sed -n 's|^// fuzz max_len: \([0-9][0-9]*\)$|\1|p' "$source" | head -n 1 | grep . && return
    fi
    echo 4096
}

# Runs one target for its time; writes its table row to $build/fuzz/rows/<target>.
run_target() {
    local target=$1 binary corpus max_len dictionary log tmp first second status=0 phase_status
    local options runs rate cpu cpu_total=0 cpu_rate cov_start cov_end rss entries findings note left source
    binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
    if [[ -z "$binary" ]]; then
        echo "$target: not built" >&2
        printf '%s\tnot built\n' "$target" >"$build/fuzz/rows/$target"
        return
    fi
    corpus="$build/fuzz/corpus/$target"
    mkdir -p "$corpus" "$build/fuzz/findings/$target"
    cp -n "$build/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null
    # Past findings are replayed first, so a mended one stays mended.
    cp -n "$root/fuzz/regressions/$target/"* "$corpus/" 2>/dev/null
    max_len=$(max_len_of "$target")
    dictionary="$root/fuzz/dict/${target%_fuzz}.dict"
    log="$build/fuzz/logs/$target.log"
    : >"$log"
    tmp=$(mktemp -d "$tmp_root/dunmarch-fuzz-$target.XXXXXX")
    first=$(( seconds - seconds / 2 ))
    second=$(( seconds / 2 ))
    local start end stamp="$build/fuzz/rows/$target.start"
    start=$(date +%s.%N)
    # Only this run's findings count; earlier campaigns' stay in the folder.
    : >"$stamp"
    for phase in 1 2; do
        local time=$first length=()
        if [[ $phase -eq 2 ]]; then
            time=$second
            length=(-len_control=0)
        fi
        (( time > 0 )) || continue
        options=(-max_total_time="$time" -max_len="$max_len" "${length[@]}" -timeout=20 -rss_limit_mb=2048
                 -print_final_stats=1 -artifact_prefix="$build/fuzz/findings/$target/")
        if [[ " ${FUZZ_KEEP_GOING:-} " == *" $target "* ]]; then
            options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
        fi
        [[ -f "$dictionary" ]] && options+=(-dict="$dictionary")
        echo "=== phase $phase: ${options[*]}" >>"$log"
        # The processor seconds the run took, from the shell's own count of
        # its children's time.
        phase_status=$( (TMPDIR="$tmp" nice -n "$niceness" "$binary" "${options[@]}" "$corpus" >>"$log" 2>&1
                         echo "status $?" >>"$log"; times >"$log.times") 2>/dev/null; tail -n 1 "$log" | awk '{print $2}')
        cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, k, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + k[1] * 60 + k[2] }' "$log.times")
        cpu_total=$(awk -v a="${cpu_total:-0}" -v b="${cpu:-0}" 'BEGIN { printf "%.3f", a + b }')
        rm -f "$log.times"
        (( phase_status != 0 )) && status=$phase_status
        # A finding ends the target.
        (( phase_status != 0 )) && break
    done
    end=$(date +%s.%N)
    left=$(find "$tmp" -mindepth 1 | wc -l)
    rm -rf "$tmp"

    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | awk '{ s += $1 } END { if (NR) print s }')
    [[ -z "$runs" ]] && runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
    runs=${runs:-0}
    rate=$(awk -v r="$runs" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", r / (b - a) }')
    cpu_rate=$(awk -v r="$runs" -v c="$cpu_total" 'BEGIN { if (c > 0) printf "%.1f", r / c; else print "?" }')
    cov_start=$(grep -o 'INITED cov: [0-9]*' "$log" | head -n 1 | grep -o '[0-9]*$')
    cov_end=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
    rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' | sort -n | tail -n 1)
    [[ -z "$rss" ]] && rss=$(grep -o 'rss: [0-9]*Mb' "$log" | grep -o '[0-9]*' | sort -n | tail -n 1)
    entries=$(grep -o 'Dictionary: [0-9]* entries' "$log" | head -n 1 | grep -o '[0-9]*')
    findings=$(find "$build/fuzz/findings/$target" -type f -newer "$stamp" | wc -l)
    rm -f "$stamp"
    note=""
    if awk -v r="$rate" 'BEGIN { exit !(r < 100) }'; then
        source=$(source_of "$target")
        if [[ -n "$source" ]] && grep -q '^// fuzz slow: ' "$source"; then note="slow, see source"; else note="slow"; fi
        # Fast on a core of its own: the machine was busy.
        awk -v r="$cpu_rate" 'BEGIN { exit !(r + 0 >= 100) }' && note="$note (busy machine)"
    fi
    (( status != 0 )) && note="${note:+$note, }exit $status"
    (( left > 0 )) && note="${note:+$note, }left $left files"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$runs" "$rate" "$cpu_rate" "${cov_start:-?}" \
        "${cov_end:-?}" "${rss:-?}" "$max_len" "${entries:-0}" "$findings" "$note" >"$build/fuzz/rows/$target"
    echo "$target: $runs runs, $rate runs/s, cov ${cov_start:-?} -> ${cov_end:-?}, ${rss:-?} MB, $findings findings ${note}" >&2
}

mkdir -p "$build/fuzz/corpus" "$build/fuzz/logs" "$build/fuzz/findings" "$build/fuzz/rows"
for target in "${targets[@]}"; do
    rm -f "$build/fuzz/rows/$target"
done
echo "fuzz campaign: ${#targets[@]} targets, $seconds s each, JOBS=$jobs, nice $niceness, commit $(git -C "$root" rev-parse --short HEAD)," \
     "nproc $(nproc), load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
running=0
for target in "${targets[@]}"; do
    if (( running >= jobs )); then
        wait -n
        running=$(( running - 1 ))
    fi
    run_target "$target" &
    running=$(( running + 1 ))
done
wait

{
    printf 'target\truns\truns/s\truns/cpu-s\tcov start\tcov end\trss MB\tmax_len\tdict\tfindings\tnote\n'
    for target in "${targets[@]}"; do
        cat "$build/fuzz/rows/$target"
    done
} | awk -F '\t' '{ printf "%-26s %9s %8s %10s %9s %8s %7s %8s %5s %8s  %s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 }'
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
