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
  libpulse0 libpulse-dev
  fonts-wqy-microhei qt6-translations-l10n
  # The window icon and the installed icons are drawn from one SVG.
  qt6-svg-dev
)
tests=(
  # The tests' own sound daemon; a desktop keeps the one it has (PipeWire or PulseAudio).
  pulseaudio pulseaudio-utils espeak-ng sox
  xvfb xauth imagemagick xdotool
  at-spi2-core dbus-x11 python3-pyatspi python3-gi
  pocketsphinx-testdata flite
  # The output module's tests: a Speech Dispatcher of their own and its client library,
  # and Debian's espeak-ng module, which its benchmark measures beside it.
  speech-dispatcher libspeechd-dev speech-dispatcher-espeak-ng
  # Checks of the installed layout and of the Debian package.
  desktop-file-utils appstream lintian
)

want=("${runtime[@]}")
if [[ "${1:-}" == "--tests" ]]; then
  want+=("${tests[@]}")
fi

# The Mandarin lexicon's word list, fetched with npm (Debian's, where none is installed).
pinyin_data=deps/pinyin-pro-data-1.3.1.tgz
pinyin_integrity='sha512-7SLDd8Q31U8lvZ6BtRFaZrTfQ4p01g+q/VFqpMRG0dAAsuBKMl59pAOsbLsRL2m3+SgW0zzztrQyAtHSvijMIQ=='
if [[ ! -f "$pinyin_data" ]] && ! command -v npm >/dev/null; then
  want+=(npm)
fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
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
