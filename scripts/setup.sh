#!/usr/bin/env bash
# Installs every Debian 12 package the program needs to build and run, and, with --tests,
# those its test suite needs as well; then fetches the npm package that the Mandarin
# lexicon is compiled from. Runs apt-get and npm only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

runtime=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6svg6
  libespeak-ng-dev espeak-ng-data
  # The Mandarin front end: traditional to simplified, and the lexicon's compiler.
  libopencc-dev python3
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # Speaker training: feature extraction, model conversion, adaptation.
  sphinxbase-utils pocketsphinx sphinxtrain
  flite1-dev libflite1
  # Sound files in the format their names ask for: FFmpeg's encoders and containers,
  # and VisualOn's AMR-WB encoder.
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libvo-amrwbenc-dev
  libpulse0 libpulse-dev
  # Downloads the Mandarin dictation model where no local copy is given.
  curl ca-certificates
  fonts-wqy-microhei qt6-translations-l10n
  # The window icon and the installed icons are drawn from one SVG.
  qt6-svg-dev
)
tests=(
  # The tests' own sound daemon; a desktop keeps the one it has (PipeWire or PulseAudio).
  pulseaudio pulseaudio-utils espeak-ng sox
  # What an exported file holds, as other programs see it.
  ffmpeg file
  xvfb xauth imagemagick xdotool
  at-spi2-core dbus-x11 python3-pyatspi python3-gi
  pocketsphinx-testdata flite
  # The output module's tests: a Speech Dispatcher of their own and its client library,
  # and Debian's espeak-ng module, which its benchmark measures beside it.
  speech-dispatcher libspeechd-dev speech-dispatcher-espeak-ng
  # The benchmarks: pitch tracks of the Mandarin voices, and their plots.
  praat gnuplot-nox
  # Checks of the installed layout and of the Debian package.
  desktop-file-utils appstream lintian
  # The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
  clang libclang-rt-14-dev
)
# The recorded Mandarin voice: the MBROLA player (contrib) and its cn1 database (non-free).
# The program works without them; the test machine always has them.
recorded_voice=(mbrola mbrola-cn1)

want=("${runtime[@]}")
if [[ "${1:-}" == "--tests" ]]; then
  want+=("${tests[@]}")
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
available() { apt-cache policy "$1" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; }

# The recorded voice comes from Debian's contrib and non-free areas. The test machine
# enables them; a plain set-up never changes the apt sources and installs the voice
# only where they are enabled already.
if ! installed mbrola || ! installed mbrola-cn1; then
  if [[ "${1:-}" == "--tests" ]] && ! available mbrola-cn1; then
    echo "Enabling Debian's contrib and non-free areas for the recorded Mandarin voice"
    printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
      'Components: contrib non-free' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vocarim-recorded-voice.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -q
  fi
  if available mbrola-cn1; then
    want+=("${recorded_voice[@]}")
  else
    echo "The recorded Mandarin voice needs Debian's contrib and non-free areas: enable them, then run $0 again (or: apt install mbrola mbrola-cn1)."
  fi
fi

# The Mandarin lexicon's word list, fetched with npm (Debian's, where none is installed).
pinyin_data=deps/pinyin-pro-data-1.3.1.tgz
pinyin_integrity='sha512-7SLDd8Q31U8lvZ6BtRFaZrTfQ4p01g+q/VFqpMRG0dAAsuBKMl59pAOsbLsRL2m3+SgW0zzztrQyAtHSvijMIQ=='
if [[ ! -f "$pinyin_data" ]] && ! command -v npm >/dev/null; then
  want+=(npm)
fi

missing=()
for pkg in "${want[@]}"; do
  if ! installed "$pkg"; then
    missing+=("$pkg")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

integrity() {
  python3 -c 'import base64, hashlib, sys; print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$1"
}
if [[ ! -f "$pinyin_data" ]]; then
  echo "Fetching @pinyin-pro/data 1.3.1"
  mkdir -p deps
  fetched=$(cd deps && npm pack --silent @pinyin-pro/data@1.3.1 | tail -n 1)
  [[ "deps/$fetched" == "$pinyin_data" ]] || mv "deps/$fetched" "$pinyin_data"
fi
if [[ "$(integrity "$pinyin_data")" != "$pinyin_integrity" ]]; then
  echo "$pinyin_data is not the package it should be; remove it and run $0 again" >&2
  exit 1
fi

# Data that no Debian package carries, into deps/ unless it is there and whole: from the
# folder an environment variable names where it is set, from the folder beside the
# project for the test set-up where that is there, from its published address otherwise.
#   fetch_data DEST SUMS INSTALLER FOLDER_FROM_ENVIRONMENT SHARED_FOLDER MESSAGE_IF_NOT
fetch_data() {
  local dest=$1 sums=$2 installer=$3 from=$4 shared=$5 otherwise=$6
  if [[ -z "$from" && "$mode" == "--tests" && -d "$shared" ]]; then
    from=$shared
  fi
  if ! (cd "$dest" 2>/dev/null && sha256sum --quiet --strict -c "$sums" >/dev/null 2>&1); then
    "$installer" "$dest" ${from:+"$from"} || echo "$otherwise" >&2
  fi
}
mode="${1:-}"

# The Mandarin dictation model (CMU Sphinx's, not packaged by Debian), where the build
# prepares it. Without it, Chinese dictation falls back to English.
fetch_data deps/models/zh-tdt_sc_8k "$PWD/scripts/mandarin-model.sha256" scripts/install-mandarin-model.sh \
  "${VOCARIM_MANDARIN_MODEL:-}" ../shared/models/zh-tdt_sc_8k \
  "Chinese dictation will use the English model until $0 is run again with the Mandarin model at hand"

# The sentences the Mandarin front end learns its polyphones' readings from (the CPP data
# set's development half), where the build learns from them. Without them, the
# polyphones are read by the hand-written rules alone.
fetch_data deps/cpp "$PWD/scripts/polyphone-data.sha256" scripts/install-polyphone-data.sh \
  "${VOCARIM_POLYPHONE_DATA:-}" ../shared/mandarin/cpp \
  "Polyphones will be read by rule alone until $0 is run again with their data at hand"
