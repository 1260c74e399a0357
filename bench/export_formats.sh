#!/usr/bin/env bash
# Export in each sound format: the time and size of the 100 KB Chinese text in the
# recorded Mandarin voice (cn1, about 2.5 hours of sound), beside the WAVE export and
# beside the ffmpeg command line encoding that WAVE file the same way; and the peak
# memory of each export beside that of a text a tenth as long (flat: no buffer grows
# with the text).   bench/export_formats.sh BUILD TEXT WORKDIR
set -euo pipefail
build="$1"
text="$2"
work="$3"
voice="Chinese (Mandarin, cn1, female)"
[[ -f /usr/share/mbrola/cn1/cn1 ]] || voice="Chinese (Mandarin, latin as English)"
synth=mbrola
[[ -f /usr/share/mbrola/cn1/cn1 ]] || synth=espeak-ng
python3 -c "import sys; t = open(sys.argv[1], encoding='utf-8').read(); sys.stdout.write(t[:len(t) // 10])" "$text" >"$work/tenth.txt"

# Wall seconds and peak kilobytes of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}
export_to() { measure "$build/vocarim-export" "$synth" "$voice" 0 100 "$1" <"$2"; }

read -r wave_s wave_kb < <(export_to "$work/speech.wav" "$text")
read -r _ tenth_kb < <(export_to "$work/tenth.wav" "$work/tenth.txt")
wave_size=$(stat -c %s "$work/speech.wav")
printf 'export %s in %s (%s bytes of text): wav %.2f s, %d MB, peak %d MB (a tenth of the text: %d MB)\n' \
  "$(basename "$text")" "$voice" "$(stat -c %s "$text")" "$wave_s" $((wave_size >> 20)) $((wave_kb >> 10)) $((tenth_kb >> 10))

# The encoders and settings of speech/soundfile/SoundFileFormats.cpp, as ffmpeg options.
for format in "mp4|-c:a aac -b:a 48k" "mp3|-c:a libmp3lame -b:a 48k" "wma|-c:a wmav2 -b:a 64k" \
              "ogg|-c:a libvorbis -q:a 4" "opus|-c:a libopus -b:a 24k" "flac|-c:a flac" "awb|"; do
  IFS='|' read -r ext options <<<"$format"
  read -r ours_s ours_kb < <(export_to "$work/speech.$ext" "$text")
  read -r _ ours_tenth_kb < <(export_to "$work/tenth.$ext" "$work/tenth.txt")
  size=$(stat -c %s "$work/speech.$ext")
  if [[ -n "$options" ]]; then
    # shellcheck disable=SC2086
    read -r theirs_s _ < <(measure ffmpeg -nostdin -v error -y -i "$work/speech.wav" -ac 1 $options "$work/ffmpeg.$ext")
  else # no AMR-WB encoder in Debian's ffmpeg: beside the WAVE export alone
    theirs_s=0
  fi
  python3 -c "
ours, wave, theirs = $ours_s, $wave_s, $theirs_s
print(f'  {\"$ext\":5s} {ours:7.2f} s, {$size / 2**20:6.1f} MB, peak {$ours_kb >> 10} MB (a tenth: {$ours_tenth_kb >> 10} MB); '
      f'wav export + ffmpeg {wave:.2f} + {theirs:.2f} s: ratio {ours / (wave + theirs):.3f}')"
  rm -f "$work/speech.$ext" "$work/ffmpeg.$ext"
done
rm -f "$work/speech.wav"
