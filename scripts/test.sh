#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the program and its tests, and runs the tests
# inside a private session (its own PulseAudio daemon and X display, see session.sh).
#
#   scripts/test.sh               the suite
#   scripts/test.sh --sanitize    the same suite built with AddressSanitizer and
#                                 UndefinedBehaviorSanitizer (in build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-sanitize
  options+=(-DVOCARIM_SANITIZE=ON)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
../scripts/session.sh --x ctest --output-on-failure --timeout 600
