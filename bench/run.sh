#!/bin/sh
# Runs the benchmarks on a Release build, the memory figure alone in its own process.
#   bench/run.sh [build-folder]      (default: build-release)
set -e
cd "$(dirname "$0")/.."
build=${1:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target benchmarks >/dev/null
"$build/benchmarks" --benchmark_filter='CityResidentMemory'
"$build/benchmarks" --benchmark_filter='-CityResidentMemory' \
    --benchmark_repetitions="${REPETITIONS:-1}" --benchmark_report_aggregates_only=true
