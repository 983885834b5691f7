#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them against their goals, printing
# one table with the commit, the core count and the load before and after.
#   scripts/bench.sh [filter]   only programs or benchmarks matching the regex
#   BUILD_DIR=...               build folder (default build-bench)
#   BENCH_REPETITIONS=N         paired rounds per goal (default 7, at least 5)
#   BENCH_MIN_TIME=S            seconds per round of each side (default 0.3)
#   BENCH_CLOCK=cpu             compare the benchmark thread's processor time
#                               rather than wall time (for a loaded machine;
#                               benchmarks on real or manual time keep theirs)
#
# A goal is a line in a benchmark's source:
#   // goal: <ratio>x <against> for <benchmark> [every] [on <counter>] [-- why]
#   // goal: <time><ns|us|ms|s> for <benchmark> [every] [-- why]
#   // goal: <ratio>x for <benchmark> [every] on <counter> [-- why]
# (the last for a benchmark that times both sides itself and counts their ratio)
# The ratio compares <benchmark> with <against>, both timed in the same
# process, round k of one beside round k of the other: a round is one run of
# the program, its benchmarks in an order drawn at random. The goal holds when
# the median round is within it ("every": when every round is). Names are the
# benchmarks' full names as the program prints them, e.g. BM_Churn/threads:4.
#
# Each round runs on the vCPUs that a short probe, taken just before it,
# finds uncontended: those within 1.2x of the fastest (at least four, or all
# there are). On a shared host a vCPU whose core another tenant keeps busy
# runs 1.4 to 2 times slower, and unevenly (branchy code more than code that
# waits on memory), so a ratio taken there is not the idle machine's. The
# table names the vCPUs each program's rounds ran on and the probe's spread.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
repetitions=${BENCH_REPETITIONS:-7}
min_time=${BENCH_MIN_TIME:-0.3}
clock=${BENCH_CLOCK:-real}
filter=${1:-}
if ((repetitions < 5)); then
    echo "bench.sh: BENCH_REPETITIONS must be at least 5" >&2
    exit 2
fi

# Figures are taken with the allocator as it ships: no glibc tuning.
for name in $(env | sed -n 's/^\(MALLOC_[A-Za-z_]*\|GLIBC_TUNABLES\|LD_PRELOAD\)=.*/\1/p'); do
    echo "bench.sh: ignoring $name for the run"
    unset "$name"
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE= -DFUZZ=OFF -DDUNMARCH_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target benchmarks >/dev/null
manifest=$build/bench/programs.txt
if [[ ! -f "$manifest" ]]; then
    echo "bench.sh: no benchmark programs (is Google Benchmark installed?)" >&2
    exit 1
fi

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
    commit="$commit (with uncommitted changes)"
fi
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

status=0
python3 - "$manifest" "$build" "$repetitions" "$min_time" "$filter" "$clock" <<'PY' || status=$?
import json, os, re, statistics, subprocess, sys, tempfile, time

manifest, build, repetitions, min_time, pattern, clock = sys.argv[1:7]
repetitions = int(repetitions)
wanted = re.compile(pattern) if pattern else None
units = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
goal_line = re.compile(
    r"^\s*//\s*goal:\s*(?P<value>[0-9.]+)(?P<unit>x|ns|us|ms|s)\s+"
    r"(?:(?P<against>\S+)\s+)?for\s+(?P<subject>\S+)"
    r"(?P<every>\s+every)?(?:\s+on\s+(?P<counter>\w+))?\s*(?:--.*)?$")

def goals_of(sources):
    goals = []
    for path in sources:
        if not os.path.isfile(path):
            # A row of its own: the other programs' figures still print.
            goals.append({"error": f"no source {path}"})
            continue
        with open(path, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                if not re.match(r"^\s*//\s*goal:", line):
                    continue
                m = goal_line.match(line)
                where = f"{os.path.relpath(path)}:{number}"
                if not m or (m["unit"] == "x" and not (m["against"] or m["counter"])) or \
                        (m["unit"] != "x" and m["against"]):
                    goals.append({"error": f"unreadable goal line at {where}"})
                    continue
                goals.append(dict(m.groupdict(), where=where))
    return goals

def seconds(run):
    own = "/real_time" in run["run_name"] or "/manual_time" in run["run_name"]
    key = "cpu_time" if clock == "cpu" and not own else "real_time"
    return run[key] * units[run["time_unit"]]

def value(run, goal):
    if goal["counter"]:
        return run.get(goal["counter"])
    return seconds(run)

def shown(v, unit):
    if unit == "x":
        return f"{v:.2f}"
    for name in ("s", "ms", "us", "ns"):
        if v >= units[name] or name == "ns":
            return f"{v / units[name]:.3g}{name}"

def probe_seconds():
    start = time.perf_counter()
    x = 0
    for i in range(300000):
        x ^= (i * 2654435761) & 0xFFFF
    return time.perf_counter() - start

def uncontended_cpus():
    # Returns the vCPUs to run on and each one's probe time over the best.
    allowed = sorted(os.sched_getaffinity(0))
    speed = {}
    try:
        for cpu in allowed:
            os.sched_setaffinity(0, {cpu})
            speed[cpu] = min(probe_seconds() for _ in range(3))
    finally:
        os.sched_setaffinity(0, allowed)
    best = min(speed.values())
    ranked = sorted(allowed, key=lambda cpu: speed[cpu])
    chosen = [cpu for cpu in ranked if speed[cpu] <= 1.2 * best]
    if len(chosen) < min(4, len(allowed)):
        chosen = ranked[:min(4, len(allowed))]
    return sorted(chosen), {cpu: speed[cpu] / best for cpu in allowed}

def cpu_list(cpus):
    spans, start = [], None
    for k, cpu in enumerate(cpus):
        if start is None:
            start = cpu
        if k + 1 == len(cpus) or cpus[k + 1] != cpu + 1:
            spans.append(str(start) if start == cpu else f"{start}-{cpu}")
            start = None
    return ",".join(spans)

rows, failed = [], False
slowest = 1.0
for entry in open(manifest, encoding="utf-8"):
    program, binary, *sources = entry.rstrip("\n").replace("\t", " ").split(" ")
    goals = goals_of(sources)
    if not goals:
        goals = [{"error": "no goal line"}]
    if wanted:
        goals = [g for g in goals if wanted.search(program) or
                 ("subject" in g and wanted.search(g["subject"]))]
    if not goals:
        continue
    names = sorted({n for g in goals if "subject" in g for n in (g["subject"], g["against"]) if n})
    runs = {}
    cpus = "-"
    if names:
        # A process a round, each with its own probe: a vCPU's neighbours
        # come and go within seconds, and the two sides of a pair run next
        # to each other, in an order drawn anew each round.
        used = set()
        for k in range(repetitions):
            chosen, spread = uncontended_cpus()
            slowest = max(slowest, *spread.values())
            used.update(chosen)
            with tempfile.NamedTemporaryFile(suffix=".json") as out:
                command = [binary, "--benchmark_filter=^(" + "|".join(re.escape(n) for n in names) + ")$",
                           "--benchmark_enable_random_interleaving=true",
                           f"--benchmark_min_time={min_time}",
                           f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
                done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                      preexec_fn=lambda: os.sched_setaffinity(0, chosen))
                try:
                    report = json.load(open(out.name))["benchmarks"]
                except (OSError, ValueError):
                    report = []
            for run in report:
                if run.get("run_type") == "iteration" and not run.get("error_occurred"):
                    runs.setdefault(run["run_name"], {})[k] = run
            if done.returncode != 0:
                print(f"bench.sh: {program} exited with {done.returncode}: {done.stderr.strip()[-300:]}",
                      file=sys.stderr)
                break
        cpus = f"{cpu_list(sorted(used))} of {len(spread)}"
    for g in goals:
        row = {"benchmark": program, "goal": "-", "measured": "-", "verdict": "no goal", "cpus": cpus}
        if "error" in g:
            row["verdict"] = g["error"]
            failed = True
            rows.append(row)
            continue
        row["benchmark"] = f"{program} {g['subject']}"
        limit = float(g["value"]) * (1.0 if g["unit"] == "x" else units[g["unit"]])
        row["goal"] = f"<= {g['value']}{g['unit']}" + (f" {g['against']}" if g["against"] else "")
        if g["counter"]:
            row["goal"] += f" ({g['counter']})"
        if g["every"]:
            row["goal"] += " every round"
        subject = runs.get(g["subject"], {})
        against = runs.get(g["against"], {}) if g["against"] else None
        if g["against"]:
            rounds = sorted(set(subject) & set(against))
            pairs = [value(subject[k], g) / value(against[k], g) for k in rounds
                     if value(subject[k], g) is not None and value(against[k], g)]
        else:
            pairs = [value(subject[k], g) for k in sorted(subject)]
        if len(pairs) < 5:
            row["verdict"] = "not measured"
            failed = True
            rows.append(row)
            continue
        low, mid, high = min(pairs), statistics.median(pairs), max(pairs)
        over = sum(p > limit for p in pairs)
        row["measured"] = " / ".join(shown(v, "x" if g["unit"] == "x" else "s") for v in (low, mid, high))
        held = (high if g["every"] else mid) <= limit
        row["verdict"] = ("pass" if held else "short") + (f" ({over}/{len(pairs)} rounds over)" if over else "")
        failed |= not held
        rows.append(row)

headers = {"benchmark": "benchmark", "goal": "goal", "measured": "measured min / median / max", "verdict": "result",
           "cpus": "vCPUs"}
widths = {k: max(len(headers[k]), *(len(r[k]) for r in rows)) if rows else len(headers[k]) for k in headers}
print("  ".join(headers[k].ljust(widths[k]) for k in headers))
for r in rows:
    print("  ".join(r[k].ljust(widths[k]) for k in headers))
print(f"the slowest vCPU a probe found ran it {slowest:.2f}x slower than the fastest")
sys.exit(1 if failed else 0)
PY

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "commit $commit; $(nproc) cores; load average before $load_before, after $load_after;" \
    "$repetitions paired rounds of ${min_time}s, $clock time; no MALLOC_*, GLIBC_TUNABLES or LD_PRELOAD"
exit $status
