#!/usr/bin/env bash
# Every test keeps the common test environment the build sets (a program
# registered by hand easily loses it); under ThreadSanitizer that names the
# suppressions file, which exists.
#   TestEnvironmentCheck.sh <build folder> <SANITIZE> <suppressions file> [<NAME=options>...]
# The last arguments are the common environment's entries.
set -euo pipefail

build=$1
sanitize=$2
suppressions=$3
shift 3

listing=$(mktemp "${TMPDIR:-/tmp}/test-environment-XXXXXX")
trap 'rm -f "$listing"' EXIT
ctest --test-dir "$build" --show-only=json-v1 > "$listing"

python3 - "$listing" "$sanitize" "$suppressions" "$@" <<'PY'
import json
import os
import sys

listing, sanitize, suppressions = sys.argv[1:4]
common = sys.argv[4:]
failures = []


def options(environment, name):
    """The options of a variable in a test's environment, or None."""
    for entry in environment:
        key, _, value = entry.partition("=")
        if key == name:
            return value
    return None


if "thread" in sanitize:
    tsan = options(common, "TSAN_OPTIONS")
    if tsan is None or "suppressions=" + suppressions not in tsan.split(":"):
        failures.append("the common environment does not name " + suppressions + ": " + repr(common))
    if not os.path.isfile(suppressions):
        failures.append("no suppressions file " + suppressions)

with open(listing) as f:
    tests = json.load(f).get("tests", [])
threaded = 0
for test in tests:
    # A discovered program this build did not make leaves a placeholder with
    # no command (the threaded build makes only the threaded programs); it
    # runs nothing, so it has no environment to keep.
    if "command" not in test and test["name"].endswith("_NOT_BUILT"):
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    labels = properties.get("LABELS", [])
    environment = properties.get("ENVIRONMENT", [])
    if isinstance(environment, str):
        environment = [environment]
    if "threads" in labels:
        threaded += 1
    for entry in common:
        name, _, wanted = entry.partition("=")
        have = options(environment, name)
        # The common options first; a test's own may follow.
        if have is None or (have != wanted and not have.startswith(wanted + ":")):
            failures.append("%s: %s is %r, not the common %r" % (test["name"], name, have, wanted))

if threaded == 0:
    failures.append("no test carries the label threads")
for failure in failures:
    print("FAILED: " + failure, file=sys.stderr)
print("%d tests, %d of them threaded, checked against %r" % (len(tests), threaded, common))
sys.exit(1 if failures else 0)
PY
