#!/usr/bin/env bash
# The benchmark manifest names each program with its sources, where
# scripts/bench.sh reads the goal lines: each source must be there to be
# read, and each program must state at least one goal.
#   BenchManifestCheck.sh <build>/bench/programs.txt
set -euo pipefail

manifest=$1
[[ -s "$manifest" ]] || { echo "no benchmark manifest at $manifest" >&2; exit 1; }
failed=0
while IFS=$'\t' read -r program binary sources; do
    goals=0
    for source in $sources; do
        if [[ ! -f "$source" ]]; then
            echo "$program: no source $source" >&2
            failed=1
            continue
        fi
        goals=$((goals + $(grep -c -E '^[[:space:]]*//[[:space:]]*goal:' "$source" || true)))
    done
    if ((goals == 0)); then
        echo "$program: no goal line in its sources" >&2
        failed=1
    fi
done < "$manifest"
exit $failed
