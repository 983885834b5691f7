#!/usr/bin/env bash
# The libraries link one way: CMake's target graph of the source, configured
# afresh with the build's options, holds no cycle. Each cycle is named, e.g.
# "materials -> scene -> materials". The finder first proves itself on a
# small graph whose cycles are known.
#   LibraryCyclesTest.sh <source folder> <cmake> [configure arguments...]
set -uo pipefail
export LC_ALL=C

source_root=$1
cmake_command=$2
shift 2
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/library-cycles-XXXXXX")
trap 'rm -rf "$work"' EXIT

# "from<TAB>to" lines of a graphviz file written by cmake --graphviz, by the
# targets' names, between libraries only: nothing links to a program (egg)
# or a custom target (box), whose edges only order the build (a test program
# runs itself after its build to list its tests).
edges_of() {
    awk '
        match($0, /^ *"node[0-9]+" \[ label = "[^"]*"/) {
            id = $1
            label = substr($0, RSTART, RLENGTH)
            sub(/^[^=]*= "/, "", label)
            sub(/"$/, "", label)
            name[id] = label
            if ($0 ~ /shape = (egg|box) \]/) {
                ordering[id] = 1
            }
            next
        }
        $2 == "->" && $1 ~ /^"node[0-9]+"$/ && $3 ~ /^"node[0-9]+"$/ {
            from[++count] = $1
            to[count] = $3
        }
        END {
            for (i = 1; i <= count; i++) {
                if (!(from[i] in ordering) && !(to[i] in ordering)) {
                    print name[from[i]] "\t" name[to[i]]
                }
            }
        }' "$1" | sort -u
}

# One line per cycle the depth-first search closes, in the order of the
# sorted edges, the first target repeated at the end.
cycles_of() {
    awk -F '\t' '
        function visit(v,    i, k, w, next_of) {
            state[v] = 1
            stack[++depth] = v
            k = split(out[v], next_of, "\t")
            for (i = 2; i <= k; i++) {
                w = next_of[i]
                if (state[w] == 1) {
                    name_cycle(w)
                } else if (!state[w]) {
                    visit(w)
                }
            }
            depth--
            state[v] = 2
        }
        function name_cycle(w,    i, start, line) {
            for (i = depth; i >= 1; i--) {
                if (stack[i] == w) {
                    start = i
                    break
                }
            }
            line = ""
            for (i = start; i <= depth; i++) {
                line = line stack[i] " -> "
            }
            print line w
        }
        {
            if (!($1 in out)) {
                order[++nodes] = $1
                out[$1] = ""
            }
            out[$1] = out[$1] "\t" $2
        }
        END {
            for (n = 1; n <= nodes; n++) {
                if (!state[order[n]]) {
                    visit(order[n])
                }
            }
        }' "$1"
}

# The finder on a graph with a self link, a two-cycle, a three-cycle behind
# a chain, a diamond that is no cycle, and a program that lists itself.
cat > "$work/known.dot" <<'EOF'
digraph "known" {
    "node0" [ label = "top", shape = egg ];
    "node1" [ label = "alpha", shape = octagon ];
    "node2" [ label = "beta", shape = octagon ];
    "node3" [ label = "gamma", shape = octagon ];
    "node4" [ label = "delta", shape = octagon ];
    "node5" [ label = "lib one", shape = octagon ];
    "node6" [ label = "lib::two", shape = pentagon ];
    "node7" [ label = "self", shape = octagon ];
    "node0" -> "node1"  // top -> alpha
    "node1" -> "node2" [ style = dotted ] // alpha -> beta
    "node2" -> "node3"  // beta -> gamma
    "node3" -> "node1" [ style = dashed ] // gamma -> alpha
    "node0" -> "node4"  // top -> delta
    "node4" -> "node5"  // delta -> lib one
    "node4" -> "node6"  // delta -> lib::two
    "node5" -> "node6"  // lib one -> lib::two
    "node0" -> "node7"  // top -> self
    "node7" -> "node7"  // self -> self
    "node5" -> "node4"  // lib one -> delta
    "node0" -> "node0"  // top -> top
}
EOF
edges_of "$work/known.dot" > "$work/known.edges"
cycles_of "$work/known.edges" > "$work/known.cycles"
expected=$'alpha -> beta -> gamma -> alpha\ndelta -> lib one -> delta\nself -> self'
[[ "$(sort "$work/known.cycles")" == "$expected" ]] ||
    fail "the cycle finder named $(cat "$work/known.cycles") instead of $expected"

# The project's graph, from a configure of its own so that the build folder
# is left as it is.
cat > "$work/CMakeGraphVizOptions.cmake" <<'EOF'
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
EOF
mkdir -p "$work/build"
cp "$work/CMakeGraphVizOptions.cmake" "$work/build/"
if ! "$cmake_command" -S "$source_root" -B "$work/build" "$@" --graphviz="$work/graph.dot" \
    > "$work/configure.txt" 2>&1; then
    fail "configuring the source failed: $(tail -n 20 "$work/configure.txt")"
else
    edges_of "$work/graph.dot" > "$work/graph.edges"
    # A graph read wrongly would show no cycle either: the links every
    # build has must be there.
    for link in $'scene\tmaterials' $'materials\tdisplay' $'visual\tterrain' $'display\tbase'; do
        grep -qxF "$link" "$work/graph.edges" ||
            fail "the target graph lacks the link ${link/$'\t'/ -> }: it was not read"
    done
    cycles_of "$work/graph.edges" > "$work/graph.cycles"
    while IFS= read -r cycle; do
        fail "libraries link as a cycle: $cycle"
    done < "$work/graph.cycles"
fi

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "library graph: $(wc -l < "$work/graph.edges") links, no cycle"
