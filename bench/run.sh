#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures. Times are compared with a
# reference measured in the same run: espeak-ng's own command line for the export.
#
#   bench/run.sh            the figures
#   bench/run.sh --quick    every step once, on texts a fiftieth as long and one round
#                           each: shows that the whole run works, in a few minutes; its
#                           figures mean little
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[[ "${1:-}" == --quick ]] && quick=1
scripts/setup.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Everything, so that no step finds a program missing.
cmake --build build -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=5
once=() # the rounds asked of a benchmark: its own number, or one
((quick)) && runs=1 once=(1)
/usr/bin/python3 bench/make_texts.py "$work" $((quick ? 50 : 1))

median_seconds() { # [--printed] command... -> median wall time of $runs runs (with
                   # --printed: of the seconds the command prints)
  /usr/bin/python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
printed = command[0] == "--printed"
command = command[1:] if printed else command
times = []
for _ in range(runs):
    start = time.perf_counter()
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    times.append(float(out.split()[-1]) if printed else time.perf_counter() - start)
times.sort()
print(f"{times[len(times) // 2]:.3f}")
PY
}

# The Mandarin voice reads through the front end; espeak-ng's command line reads the
# characters itself, with the voice the program used before and with the pinyin voice.
for case_ in "English (America)|en-us|english.txt" "Chinese (Mandarin, latin as English)|cmn|chinese.txt" \
             "Chinese (Mandarin, latin as English)|cmn-latn-pinyin|chinese.txt"; do
  IFS='|' read -r name code file <<<"$case_"
  ours=$(median_seconds --printed build/bench/bench_export "$name" "$work/$file" "$work/ours.wav")
  theirs=$(median_seconds espeak-ng -v "$code" -f "$work/$file" -w "$work/theirs.wav")
  size=$(stat -c %s "$work/$file")
  /usr/bin/python3 -c "print(f'export {\"$file\"} ({$size} bytes): engine {$ours:.3f} s, espeak-ng -v $code {$theirs:.3f} s, ratio {$ours/$theirs:.3f}')"
done

# The recorded Mandarin voice: the program's export beside mbrola's own command line
# rendering the same phonemes and pitch (the .pho the voice gives it).
if [[ -f /usr/share/mbrola/cn1/cn1 ]]; then
  build/bench/cn1_pho "$work/chinese.txt" >"$work/chinese.pho"
  # 2.5 hours of sound (390 MB): written to memory where there is a tmpfs, so that the
  # disk's writeback, which varies from run to run, does not weigh in.
  out="$work"
  [[ -d /dev/shm && -w /dev/shm ]] && out=$(mktemp -d /dev/shm/vocarim-bench.XXXXXX)
  ours=$(median_seconds --printed build/bench/bench_export "Chinese (Mandarin, cn1, female)" "$work/chinese.txt" "$out/ours.wav")
  theirs=$(median_seconds mbrola -e /usr/share/mbrola/cn1/cn1 "$work/chinese.pho" "$out/theirs.wav")
  [[ "$out" != "$work" ]] && rm -rf "$out"
  size=$(stat -c %s "$work/chinese.txt")
  /usr/bin/python3 -c "print(f'export chinese.txt ({$size} bytes) in cn1: engine {$ours:.3f} s, mbrola on its .pho {$theirs:.3f} s, ratio {$ours/$theirs:.3f}')"
fi

# Each sound format: time, size and peak memory of the long export, beside the WAVE
# export plus ffmpeg's own encoding of it.
bench/export_formats.sh build "$work/chinese.txt" "$work"

# The tones heard: pitch tracks of syllables and words in both Mandarin voices.
/usr/bin/python3 bench/tone_contours.py build "$work/tones" --rates 0,5,10
# Running Mandarin speech in cn1: pitch movements, declination, final lowering, pauses
# and tempo, beside real Mandarin recordings where the shared data lies beside the project.
/usr/bin/python3 bench/connected_prosody.py build "$work/prosody" ../shared/speech/mandarin-dev

# How soon Speak, Pause, Resume and Stop are heard on the sink, beside a new espeak-ng process.
scripts/session.sh build/bench/bench_output_latency "${once[@]}"

# Through Speech Dispatcher: spd-say to first sound with the program's module, beside
# Debian's espeak-ng module in the same Speech Dispatcher.
scripts/session.sh build/bench/bench_dispatcher_latency "${once[@]}"

# The CPU time of a reading with the words heard marked, beside one without.
scripts/session.sh build/bench/bench_follow_along "${once[@]}"

# Chinese read aloud: syllable errors of the front end and of espeak-ng's own readings,
# and the front end's time beside the synthesis of the same text.
build/bench/bench_mandarin_reading tests/mandarin/reading-set.tsv tests/mandarin/reading-set-2.tsv tests/mandarin/reading-set-3.tsv \
  tests/mandarin/reading-set-4.tsv tests/mandarin/reading-set-5.tsv tests/mandarin/reading-set-6.tsv \
  tests/mandarin/reading-set-7.tsv tests/mandarin/reading-set-8.tsv tests/mandarin/reading-set-9.tsv \
  tests/mandarin/reading-set-10.tsv tests/mandarin/reading-set-11.tsv tests/mandarin/reading-set-12.tsv \
  tests/mandarin/reading-set-13.tsv tests/mandarin/reading-set-14.tsv tests/mandarin/reading-set-15.tsv \
  tests/mandarin/reading-set-16.tsv tests/mandarin/reading-set-17.tsv \
  --speed "$work/chinese.txt"
# Polyphones: the share of CPP's marked characters read right on a fifth of its
# sentences never learned from, before and after the learned readings.
if [[ -f deps/cpp/dev.sent ]]; then
  /usr/bin/python3 bench/polyphones.py build deps/cpp
fi
build/bench/bench_activity_log

# Recognition: the control's decoder beside pocketsphinx_batch, same model, same files.
build/bench/bench_recognition /usr/share/pocketsphinx/test/data/librivox
/usr/bin/python3 bench/batch_reference.py /usr/share/pocketsphinx/test/data/librivox "$work"
# Chinese dictation: real Mandarin recordings (where the shared data lies beside the
# project) heard through the session's microphone, beside pocketsphinx_batch.
scripts/session.sh build/bench/bench_mandarin_dictation ../shared/speech/mandarin-dev

# Intelligibility of each English voice to PocketSphinx, and flite exports beside
# flite's own command line.
build/bench/bench_intelligibility 2>/dev/null
ours=$(median_seconds --printed build/bench/bench_export "Flite RMS (English, US, male)" "$work/english.txt" "$work/ours.wav")
theirs=$(median_seconds flite -voice rms -f "$work/english.txt" -o "$work/theirs.wav")
/usr/bin/python3 -c "print(f'export english.txt with flite rms: engine {$ours:.3f} s, flite {$theirs:.3f} s, ratio {$ours/$theirs:.3f}')"

# Speaker training: word errors on held-out sentences before and after adaptation.
quick_adaptation=()
((quick)) && quick_adaptation=(--quick)
build/bench/bench_adaptation "${quick_adaptation[@]}" 2>/dev/null
