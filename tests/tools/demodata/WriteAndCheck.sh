#!/usr/bin/env bash
# Writes the demo data set into a fresh folder with the program given and
# checks it; then the exit codes of a broken folder (1) and of a wrong
# command line (2).
set -euo pipefail
program=$1
folder=$(mktemp -d "${TMPDIR:-/tmp}/demodata.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$program" "$folder/set"
"$program" --check "$folder/set" 2>&1 | tee "$folder/check"
# Every mesh of the set draws with a material the game knows.
if grep -q "is unknown" "$folder/check"; then
    echo "the check read a material the game would not draw" >&2
    exit 1
fi

rm "$folder/set/configs_win32.pak.crypt"
status=0
"$program" --check "$folder/set" 2>"$folder/errors" || status=$?
if [[ $status -ne 1 ]] || ! grep -q "configs_win32.pak.crypt: missing" "$folder/errors"; then
    echo "a folder without configs_win32.pak.crypt: exit $status, $(cat "$folder/errors")" >&2
    exit 1
fi
status=0
"$program" --check 2>/dev/null || status=$?
if [[ $status -ne 2 ]]; then
    echo "no folder given: exit $status, not 2" >&2
    exit 1
fi
