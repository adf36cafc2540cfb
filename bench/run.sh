#!/bin/sh
# Runs every benchmark on a Release build, pinned to one core, each one REPETITIONS times
# (reported as mean, median and spread); the memory figure alone in its own process.
#   bench/run.sh [build-folder]      (default: build-release)
# Environment:
#   REPETITIONS   runs of each benchmark (default 5)
#   BENCH_CPU     the core to pin to (default 2; pinning is skipped without taskset)
#   BENCH_FILTER  only the benchmarks matching this regular expression (the memory figure
#                 is then left out)
#   JOBS          build jobs (default 4)
set -e
cd "$(dirname "$0")/.."
build=${1:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target benchmarks >/dev/null
pin=""
if command -v taskset >/dev/null 2>&1; then pin="taskset -c ${BENCH_CPU:-2}"; fi
# The store's files go where a real save would (a disk that syncs), not to /tmp.
CURBSIDE_BENCH_DIR=$(cd "$build" && pwd)
export CURBSIDE_BENCH_DIR
runs="--benchmark_repetitions=${REPETITIONS:-5} --benchmark_report_aggregates_only=true"
if [ -n "$BENCH_FILTER" ]; then
    $pin "$build/benchmarks" --benchmark_filter="$BENCH_FILTER" $runs
    exit
fi
$pin "$build/benchmarks" --benchmark_filter='CityResidentMemory'
$pin "$build/benchmarks" --benchmark_filter='-CityResidentMemory' $runs
