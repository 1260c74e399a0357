#!/usr/bin/env bash
# Installs CMU Sphinx's Mandarin dictation model (broadcast news, 8 kHz) into a folder,
# each file checked against the checksums kept with this script; a file that does not
# match is refused and nothing is installed.
#
#   scripts/install-mandarin-model.sh DEST [SOURCE_FOLDER]
#
# Without SOURCE_FOLDER the files are downloaded from the PocketSphinx repository at the
# last commit that published them. DEST receives hmm/tdt_sc_8k/, lm/ and COPYING.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dest="${1:?usage: $0 DEST [SOURCE_FOLDER]}"
source_folder="${2:-}"
sums="$here/mandarin-model.sha256"
commit=5683bb58744c5cdd08bf1504678790a741be418c
base="https://raw.githubusercontent.com/cmusphinx/pocketsphinx/$commit"

# Where each file of the model is published.
published() {
  case "$1" in
    hmm/tdt_sc_8k/*) echo "$base/model/hmm/zh/tdt_sc_8k/${1#hmm/tdt_sc_8k/}" ;;
    lm/*) echo "$base/model/lm/zh_CN/${1#lm/}" ;;
    # The licence: LICENSE at the top of the tree (COPYING in some of its history).
    COPYING) echo "$base/LICENSE $base/COPYING" ;;
  esac
}

source "$here/install-checked.sh"
install_checked "Mandarin dictation model" "$dest" "$sums" "$source_folder" $(awk '{print $2}' "$sums") COPYING
