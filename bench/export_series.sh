#!/usr/bin/env bash
# A series of long exports through the engine, each serving events between progress
# reports as the window does, with a time limit: counts the exports that completed
# with a valid file, those that failed, and those that never returned.
#
#   bench/export_series.sh [COUNT]      (200 by default; not run by the test suite)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
cmake --build build -j"$(nproc)" --target bench_export vocarim-export >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_texts.py "$work"
complete=0 failed=0 hung=0
for i in $(seq "$count"); do
  voice="English (America)"
  status=0
  timeout 300 build/bench/bench_export --events "$voice" "$work/english.txt" "$work/out.wav" || status=$?
  if [[ $status -eq 124 ]]; then
    hung=$((hung + 1))
  elif [[ $status -eq 0 ]] && /usr/bin/python3 -c "import sys, wave; w = wave.open(sys.argv[1]); sys.exit(0 if w.getnframes() > 0 else 1)" "$work/out.wav"; then
    complete=$((complete + 1))
  else
    failed=$((failed + 1))
  fi
  leftovers=$(find "$work" -name '.*.part' | wc -l)
  [[ $leftovers -eq 0 ]] || { echo "export $i left $leftovers unfinished files" >&2; failed=$((failed + 1)); }
done
echo "$count long exports: $complete complete, $failed failed, $hung never returned"
