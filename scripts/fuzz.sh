#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each, from its
# seed inputs in tests/fuzz/corpus/, for the seconds given (30 by default):
#
#   scripts/fuzz.sh            each target for 30 s, as continuous integration does
#   scripts/fuzz.sh 3600       each for an hour
#
# What a target finds is written to build-fuzz/findings/ (crash-*, timeout-*,
# leak-*, oom-*), to be turned into a row of the ordinary tests. New inputs that
# reach further are kept in build-fuzz/corpus/, not in the repository's seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/setup.sh --tests

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOCARIM_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
targets=(fuzz_mandarin_reader fuzz_ssml_text fuzz_module_protocol)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
passed=0
failed=0
for target in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/${target#fuzz_}"
  corpus="$build/corpus/${target#fuzz_}"
  mkdir -p "$corpus"
  # An input that takes over 10 s, or 2 GB, is a finding as much as a crash.
  if "$build/tests/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
       >"$build/$target.log" 2>&1; then
    passed=$((passed + 1))
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}') inputs in ${seconds} s, no finding"
  else
    failed=$((failed + 1))
    echo "$target: a finding; its log:"
    tail -n 60 "$build/$target.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
