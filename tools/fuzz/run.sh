#!/usr/bin/env bash
# Runs the libFuzzer targets of a build made with -DCURBSIDE_FUZZ=ON (.ci/reliability build
# makes build-asan/):
#   tools/fuzz/run.sh BUILD [SECONDS] [TARGET...]
# TARGET is scene, scenario, save or play (default: all four, side by side). First every checked-in
# regression input of a target is run once, then the target fuzzes for SECONDS (default 60)
# from the seed corpus: the shipped scenes and templates, the tests' scenes and scenarios,
# and tools/fuzz/corpus/TARGET/. New inputs are kept in BUILD/fuzz/corpus/TARGET, so a long
# local run (SECONDS=36000) goes on where the last one stopped. A crash is written to
# BUILD/fuzz/artifacts/TARGET/ and fails the run; check the input into
# tools/fuzz/regressions/TARGET/ once it is fixed. CURBSIDE_FUZZ_SEED fixes libFuzzer's seed
# (CI uses one; 0, the default, picks one at random).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: tools/fuzz/run.sh BUILD [SECONDS] [TARGET...]}" && pwd)
seconds=${2:-60}
shift $(($# > 1 ? 2 : 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene scenario save play)

# The seeds, gathered afresh so they follow the shipped content.
seeds() {
    local target=$1 dir="$build/fuzz/seeds/$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    case "$target" in
        scene)
            cp "$root"/scenes/*.json "$root"/scenes/templates/*.json "$dir/"
            find "$root/tests/scenarios" "$root/tests/unit/fixtures" -name '*.json' |
                while read -r f; do cp "$f" "$dir/t-$(echo "${f#"$root"/}" | tr / _)"; done
            ;;
        scenario)
            # The target has one scene beside the file, small.json: scenarios that load a
            # scene file of their own load that one instead.
            find "$root/tests/scenarios" -name '*.scn' | while read -r f; do
                sed -E 's/^scene [^ ]+\.json/scene small.json/' "$f" \
                    >"$dir/$(echo "${f#"$root"/}" | tr / _)"
            done
            ;;
        play)
            # One start in each scene of the build list: press its buttons in turn, frames
            # between.
            for i in $(seq 0 31); do
                local bytes
                bytes=$(printf '\\x%02x' "$i")
                for b in 0 1 2 3 4 5 6 7; do bytes+=$(printf '\\x00\\x%02x\\x09\\x20' "$b"); done
                printf "$bytes" >"$dir/scene-$i"
            done
            ;;
    esac
    if [ -d "$here/corpus/$target" ]; then cp "$here/corpus/$target"/* "$dir/" 2>/dev/null || true; fi
    echo "$dir"
}

# Saves are flushed with fsync: on a memory file system that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
pids=()
for t in "${targets[@]}"; do
    exe="$build/tools/fuzz/fuzz_$t"
    [ -x "$exe" ] || { echo "no $exe: build with -DCURBSIDE_FUZZ=ON"; exit 2; }
    mkdir -p "$build/fuzz/corpus/$t" "$build/fuzz/artifacts/$t"
    if compgen -G "$here/regressions/$t/*" >/dev/null; then
        if ! "$exe" -runs=1 "$here/regressions/$t"/* >"$build/fuzz/$t-regressions.log" 2>&1; then
            tail -n 60 "$build/fuzz/$t-regressions.log"
            echo "fuzz_$t: a checked-in regression input fails again"
            status=1
        fi
    fi
    seed_dir=$(seeds "$t")
    # -timeout: one input running longer than this counts as a hang.
    "$exe" -seed="${CURBSIDE_FUZZ_SEED:-0}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/artifacts/$t/" "$build/fuzz/corpus/$t" "$seed_dir" \
        >"$build/fuzz/$t.log" 2>&1 &
    pids+=("$!:$t")
done
for entry in "${pids[@]}"; do
    pid=${entry%%:*} t=${entry#*:}
    if wait "$pid"; then
        echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$build/fuzz/$t.log" | awk '{print $2}') inputs in ${seconds}s, no crash"
    else
        tail -n 80 "$build/fuzz/$t.log"
        echo "fuzz_$t: FAILED, inputs in $build/fuzz/artifacts/$t/"
        status=1
    fi
done
exit $status
