#!/usr/bin/env bash
# The environment check on two small test folders: a program the build did
# not make (its placeholder) is passed over, a test registered without the
# common environment is still named.
#   TestEnvironmentCheckTest.sh <source folder>
set -euo pipefail

check=$1/tests/scripts/TestEnvironmentCheck.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/test-environment-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
touch "$work/tsan.supp"
common="TSAN_OPTIONS=suppressions=$work/tsan.supp:second_deadlock_stack=1"

# <folder> <environment of the registered test, or empty>
folder() {
    mkdir -p "$1"
    {
        echo "add_test(unbuilt_tests_NOT_BUILT unbuilt_tests_NOT_BUILT)"
        echo "add_test(Kept.Case /bin/true)"
        if [[ -n $2 ]]; then
            echo "set_tests_properties(Kept.Case PROPERTIES LABELS threads ENVIRONMENT \"$2\")"
        else
            echo "set_tests_properties(Kept.Case PROPERTIES LABELS threads)"
        fi
    } > "$1/CTestTestfile.cmake"
}

failed=0
folder "$work/kept" "$common:halt_on_error=1"
if ! bash "$check" "$work/kept" thread "$work/tsan.supp" "$common" > "$work/kept.out" 2>&1; then
    echo "FAILED: a placeholder beside a test that keeps the environment was refused:"
    cat "$work/kept.out"
    failed=1
fi

folder "$work/lost" ""
if bash "$check" "$work/lost" thread "$work/tsan.supp" "$common" > "$work/lost.out" 2>&1; then
    echo "FAILED: a test without the common environment passed"
    failed=1
elif ! grep -q "^FAILED: Kept.Case: TSAN_OPTIONS is None" "$work/lost.out" \
    || grep -q "NOT_BUILT" "$work/lost.out"; then
    echo "FAILED: the check did not name only the test that lost its environment:"
    cat "$work/lost.out"
    failed=1
fi
exit $failed
