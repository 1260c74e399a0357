#!/usr/bin/env bash
# Installs every Debian 12 package the program needs to build and run, and, with --tests,
# those its test suite needs as well. Runs apt-get only when something is missing.
set -euo pipefail

runtime=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6svg6
  libespeak-ng-dev espeak-ng-data
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # Speaker training: feature extraction, model conversion, adaptation.
  sphinxbase-utils pocketsphinx sphinxtrain
  flite1-dev libflite1
  libpulse0
  fonts-wqy-microhei qt6-translations-l10n
)
tests=(
  # The tests' own sound daemon; a desktop keeps the one it has (PipeWire or PulseAudio).
  pulseaudio pulseaudio-utils espeak-ng sox
  xvfb xauth imagemagick xdotool
  at-spi2-core dbus-x11 python3-pyatspi python3-gi
  pocketsphinx-testdata flite
)

want=("${runtime[@]}")
if [[ "${1:-}" == "--tests" ]]; then
  want+=("${tests[@]}")
fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
