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

mkdir -p "$(dirname "$dest")"
staging="$(mktemp -d "${dest%/}.partial.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
files=($(awk '{print $2}' "$sums") COPYING)
for file in "${files[@]}"; do
  mkdir -p "$staging/$(dirname "$file")"
  if [[ -n "$source_folder" ]]; then
    if [[ ! -f "$source_folder/$file" ]]; then
      echo "$source_folder has no $file: the Mandarin dictation model is not installed" >&2
      exit 1
    fi
    cp "$source_folder/$file" "$staging/$file"
  else
    fetched=0
    for url in $(published "$file"); do
      if curl -fsSL --retry 2 -o "$staging/$file" "$url"; then
        fetched=1
        break
      fi
    done
    if ((!fetched)); then
      echo "$(published "$file") could not be downloaded: the Mandarin dictation model is not installed" >&2
      exit 1
    fi
  fi
done
if ! (cd "$staging" && sha256sum --quiet --strict -c "$sums" >&2); then
  echo "A file of the Mandarin dictation model is not the published one: it is not installed" >&2
  exit 1
fi
chmod -R u+w,a+rX "$staging"
rm -rf "$dest"
mv "$staging" "$dest"
trap - EXIT
echo "The Mandarin dictation model is installed in $dest"
