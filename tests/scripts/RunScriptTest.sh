#!/usr/bin/env bash
# The run command builds every program the README names into the program
# folder, honours BUILD_DIR and JOBS and starts the game in the data folder;
# the README's commands name programs that are there; `cmake --install` lays
# out the same folder.
#   RunScriptTest.sh <source folder> <build folder> <program folder>
set -uo pipefail

source_root=$1
build_root=$2
program_dir=$3
# The programs shipped, and DemoData, the tool that writes the demo set.
installed=(Dunmarch DunmarchDataKey FerrowindRekindled libfendrix.so)
programs=("${installed[@]}" DemoData)
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/run-script-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The build's programs all stand in one folder.
for program in "${programs[@]}"; do
    [[ -f "$program_dir/$program" ]] || fail "$program is not in $program_dir"
done
[[ "$(basename "$program_dir")" == bin && "$(dirname "$program_dir")" == "$build_root" ]] ||
    fail "the program folder $program_dir is not <build>/bin"

# The run command against a stand-in cmake, setup and game.
mkdir -p "$work/tree/scripts" "$work/fake" "$work/custom/bin" "$work/data"
cp "$source_root/scripts/run.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/setup.sh"
printf '#!/bin/sh\necho "$*" >> "%s"\n' "$work/cmake.txt" > "$work/fake/cmake"
printf '#!/bin/sh\necho "$(pwd)|$*" > "%s"\n' "$work/started.txt" > "$work/custom/bin/Dunmarch"
chmod +x "$work/tree/scripts/"*.sh "$work/fake/cmake" "$work/custom/bin/Dunmarch"
PATH="$work/fake:$PATH" BUILD_DIR="$work/custom" JOBS=3 SDL_VIDEODRIVER=dummy \
    "$work/tree/scripts/run.sh" "$work/data" --extra > "$work/run.txt" 2>&1 ||
    fail "run.sh exited non-zero: $(cat "$work/run.txt")"
build_line=$(grep -- '--build' "$work/cmake.txt" || true)
[[ "$build_line" == "--build $work/custom -j 3 --target "* ]] ||
    fail "run.sh did not build in BUILD_DIR with JOBS: $build_line"
for target in Dunmarch DunmarchDataKey FerrowindRekindled fendrix; do
    [[ " $build_line " == *" $target "* ]] || fail "run.sh does not build $target: $build_line"
done
grep -q -- "-B $work/custom " "$work/cmake.txt" || fail "run.sh did not configure BUILD_DIR"
[[ "$(cat "$work/started.txt" 2>/dev/null)" == "$(cd "$work/data" && pwd)|--extra" ]] ||
    fail "the game was not started in the data folder: $(cat "$work/started.txt" 2>/dev/null)"
# The game writes its interface file into its program folder there, which
# a folder of archives alone does not have.
[[ -d "$work/data/bin_win32" ]] || fail "the data folder has no bin_win32/ for the game's own files"
# A relative BUILD_DIR names the folder below where run.sh was started.
rm -f "$work/started.txt"
(cd "$work" && PATH="$work/fake:$PATH" BUILD_DIR=custom SDL_VIDEODRIVER=dummy \
    "$work/tree/scripts/run.sh" "$work/data" > "$work/run-relative.txt" 2>&1) ||
    fail "run.sh with a relative BUILD_DIR exited non-zero: $(cat "$work/run-relative.txt")"
[[ "$(cat "$work/started.txt" 2>/dev/null)" == "$(cd "$work/data" && pwd)|" ]] ||
    fail "a relative BUILD_DIR did not start the game: $(cat "$work/run-relative.txt")"
JOBS=zero "$work/tree/scripts/run.sh" "$work/data" > /dev/null 2>&1
[[ $? -eq 2 ]] || fail "JOBS=zero was not refused with exit code 2"

# Without a folder: the demo data set is written once into <build>/demodata/
# by DemoData, the key is stored in a registry that held none, and the game
# starts there. A stand-in DemoData counts its runs; the key step is the real
# one, on a registry of the test's own.
archives=(data_win32.pak voices_win32.pak music_win32.pak configs_win32.pak.crypt interface_win32.pak.crypt)
# The key DemoData enciphers the set with: run.sh and the README must hand
# the same one to the install step.
demo_key=$(sed -nE 's/^const char kDemoContainerKey\[\] = "([^"]+)";$/\1/p' "$source_root/tools/demodata/DemoDataArchives.cpp")
[[ ${#demo_key} -eq 16 ]] || fail "no key found in DemoData's source: '$demo_key'"
mkdir -p "$work/demo/bin" "$work/demo-config"
{
    echo '#!/bin/sh'
    echo "echo \"\$*\" >> \"$work/demodata-runs.txt\""
    echo 'mkdir -p "$1"'
    echo 'if [ -n "${DEMO_FAIL:-}" ]; then echo partial > "$1/data_win32.pak"; exit 1; fi'
    echo "for archive in ${archives[*]}; do echo \"\$archive \$(date +%s%N)\" > \"\$1/\$archive\"; done"
} > "$work/demo/bin/DemoData"
cp "$work/custom/bin/Dunmarch" "$work/demo/bin/Dunmarch"
ln -s "$program_dir/DunmarchDataKey" "$work/demo/bin/DunmarchDataKey"
chmod +x "$work/demo/bin/DemoData"
demo_run() {
    rm -f "$work/started.txt"
    PATH="$work/fake:$PATH" BUILD_DIR="$work/demo" JOBS=2 SDL_VIDEODRIVER=dummy XDG_CONFIG_HOME="$work/demo-config" \
        "$work/tree/scripts/run.sh" > "$work/demo-run.txt" 2>&1
}
demo_runs() { cat "$work/demodata-runs.txt" 2>/dev/null | wc -l; }
set_of() { for archive in "${archives[@]}"; do cat "$work/demo/demodata/$archive" 2>/dev/null; done; }

: > "$work/cmake.txt"
demo_run || fail "run.sh without a folder exited non-zero: $(cat "$work/demo-run.txt")"
[[ $(demo_runs) -eq 1 ]] || fail "the demo set was written $(demo_runs) times on a fresh build folder"
for archive in "${archives[@]}"; do
    [[ -f "$work/demo/demodata/$archive" ]] || fail "the demo set has no $archive in <build>/demodata/"
done
[[ -z "$(find "$work/demo" -maxdepth 1 -name 'demodata-new-*')" ]] || fail "run.sh left its writing folder behind"
grep -q -- "--target .*DemoData" "$work/cmake.txt" || fail "run.sh without a folder does not build DemoData"
grep -q "\"container_key\"=sz:\"$demo_key\"" "$work/demo-config/Dunmarch/registry.txt" 2>/dev/null ||
    fail "run.sh did not store the demo set's key"
grep -q "$demo_key" "$work/demo-run.txt" && fail "run.sh printed the key"
[[ "$(cat "$work/started.txt" 2>/dev/null)" == "$(cd "$work/demo/demodata" 2>/dev/null && pwd)|" ]] ||
    fail "the game was not started in <build>/demodata/: $(cat "$work/started.txt" 2>/dev/null)"
[[ -d "$work/demo/demodata/bin_win32" ]] || fail "the demo set's folder has no bin_win32/ for the game's own files"

first_set=$(set_of)
# A key the user stored since, other than the demo set's, is kept.
user_key=Pq7rS8tU9vW0xY1z
printf '%s\n' "$user_key" | XDG_CONFIG_HOME="$work/demo-config" "$program_dir/DunmarchDataKey" ||
    fail "the data-key step could not store another key"
registry_before=$(cat "$work/demo-config/Dunmarch/registry.txt" 2>/dev/null)
demo_run || fail "a second run.sh exited non-zero: $(cat "$work/demo-run.txt")"
[[ $(demo_runs) -eq 1 && "$(set_of)" == "$first_set" ]] || fail "a second run rewrote the demo set"
grep -q "\"container_key\"=sz:\"$user_key\"" "$work/demo-config/Dunmarch/registry.txt" 2>/dev/null ||
    fail "a second run replaced the key the user stored"
[[ "$(cat "$work/demo-config/Dunmarch/registry.txt" 2>/dev/null)" == "$registry_before" ]] ||
    fail "a second run changed the stored key"
[[ -f "$work/started.txt" ]] || fail "a second run did not start the game"

# A DemoData newer than the set, or an archive gone, writes it anew.
touch -d "@$(($(date +%s) + 120))" "$work/demo/bin/DemoData"
demo_run || fail "run.sh after a new DemoData exited non-zero: $(cat "$work/demo-run.txt")"
[[ $(demo_runs) -eq 2 && "$(set_of)" != "$first_set" ]] || fail "a set older than DemoData was not rewritten"
touch -d "@$(($(date +%s) + 240))" "$work/demo/demodata/"*
rm -f "$work/demo/demodata/music_win32.pak"
demo_run || fail "run.sh after an archive was removed exited non-zero: $(cat "$work/demo-run.txt")"
[[ $(demo_runs) -eq 3 && -f "$work/demo/demodata/music_win32.pak" ]] ||
    fail "a set without one of its archives was not rewritten"

# A failed write ends the run with no game and no half-written set.
rm -rf "$work/demo/demodata"
DEMO_FAIL=1 demo_run && fail "run.sh went on after DemoData failed"
[[ ! -f "$work/started.txt" ]] || fail "the game started after DemoData failed"
[[ ! -e "$work/demo/demodata/data_win32.pak" ]] || fail "a failed write left part of a set in <build>/demodata/"
[[ -z "$(find "$work/demo" -maxdepth 1 -name 'demodata-new-*')" ]] || fail "a failed write left its folder behind"

# Every program the README's commands start exists in the program folder,
# and the data-key step stores the key as the README says.
readme="$source_root/README.md"
for variable in BUILD_DIR JOBS; do
    grep -q "\`$variable\`" "$readme" || fail "the README does not document $variable"
done
mapfile -t commands < <(grep -E '^    .*build/bin/' "$readme")
[[ ${#commands[@]} -ge 2 ]] || fail "the README gives no commands from build/bin/"
for command in "${commands[@]}"; do
    for path in $(grep -oE 'build/bin/[A-Za-z.]+' <<< "$command"); do
        [[ -x "$build_root/bin/${path#build/bin/}" ]] || fail "the README names $path, which the build does not make"
    done
done
key_step=$(grep -E '^    echo .*\| *build/bin/DunmarchDataKey *$' "$readme" | head -n 1)
if [[ -z "$key_step" ]]; then
    fail "the README gives no data-key step"
else
    mkdir -p "$work/config"
    (cd "$build_root/.." && XDG_CONFIG_HOME="$work/config" bash -c "${key_step/build\/bin\//$build_root/bin/}") \
        > /dev/null 2>&1 || fail "the README's data-key step failed"
    key=$(sed -E 's/^ *echo ([^ |]+).*/\1/' <<< "$key_step")
    grep -q "container_key" "$work/config/Dunmarch/registry.txt" 2>/dev/null &&
        grep -q "$key" "$work/config/Dunmarch/registry.txt" || fail "the data-key step stored no key"
    [[ "$key" == "$demo_key" ]] || fail "the README's data-key step stores $key, not the demo set's key"
fi

# The README's demo-set command writes and checks the set with the build's
# DemoData, and the run command writes the same set with it into a fresh
# build folder's demodata/.
demo_step=$(grep -E '^    build/bin/DemoData .*--check' "$readme" | head -n 1)
if [[ -z "$demo_step" ]]; then
    fail "the README gives no command that writes and checks the demo set"
else
    demo_step=${demo_step//build\/bin\//$build_root/bin/}
    demo_step=${demo_step//<folder>/$work/readme-set}
    bash -c "$demo_step" > "$work/readme-set.txt" 2>&1 ||
        fail "the README's demo-set command failed: $(tail -n 5 "$work/readme-set.txt")"
    mkdir -p "$work/real/bin" "$work/real-config"
    for program in DemoData DunmarchDataKey; do
        ln -s "$program_dir/$program" "$work/real/bin/$program"
    done
    cp "$work/custom/bin/Dunmarch" "$work/real/bin/Dunmarch"
    rm -f "$work/started.txt"
    PATH="$work/fake:$PATH" BUILD_DIR="$work/real" SDL_VIDEODRIVER=dummy XDG_CONFIG_HOME="$work/real-config" \
        "$work/tree/scripts/run.sh" > "$work/real-run.txt" 2>&1 ||
        fail "run.sh with the build's DemoData failed: $(tail -n 5 "$work/real-run.txt")"
    for archive in "${archives[@]}"; do
        cmp -s "$work/readme-set/$archive" "$work/real/demodata/$archive" ||
            fail "run.sh did not write the set DemoData writes: $archive differs"
    done
    grep -q "\"container_key\"=sz:\"$demo_key\"" "$work/real-config/Dunmarch/registry.txt" 2>/dev/null ||
        fail "run.sh with the build's programs stored no key"
    grep -q "$demo_key" "$work/real-run.txt" "$work/readme-set.txt" && fail "the key was printed"
    [[ "$(cat "$work/started.txt" 2>/dev/null)" == "$(cd "$work/real/demodata" && pwd)|" ]] ||
        fail "the game was not started in the demo set: $(cat "$work/started.txt" 2>/dev/null)"
fi

# The install lays out the same folder.
cmake --install "$build_root" --prefix "$work/prefix" > "$work/install.txt" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.txt")"
for program in "${installed[@]}"; do
    [[ -f "$work/prefix/bin/$program" ]] || fail "cmake --install did not put $program in bin/"
done

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "run command, README commands and install: all checks passed"
