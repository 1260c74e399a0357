#!/usr/bin/env bash
# Installs the development half of CPP (Chinese Polyphones with Pinyin, Park & Lee,
# 2020), the sentences the Mandarin front end learns its polyphones' readings from,
# into a folder: dev.sent, dev.lb and their licence (Apache License 2.0). Each file is
# checked against the checksums kept with this script; when one does not match, nothing
# is installed.
#
#   scripts/install-polyphone-data.sh DEST [SOURCE_FOLDER]
#
# Without SOURCE_FOLDER the files are downloaded from the g2pM repository where the set
# was published.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dest="${1:?usage: $0 DEST [SOURCE_FOLDER]}"
source_folder="${2:-}"
sums="$here/polyphone-data.sha256"
base="https://raw.githubusercontent.com/kakaobrain/g2pM/master"

mkdir -p "$(dirname "$dest")"
staging="$(mktemp -d "${dest%/}.partial.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
for file in dev.sent dev.lb LICENSE; do
  if [[ -n "$source_folder" ]]; then
    if [[ ! -f "$source_folder/$file" ]]; then
      echo "$source_folder has no $file: the polyphone data is not installed" >&2
      exit 1
    fi
    cp "$source_folder/$file" "$staging/$file"
  else
    url="$base/$file"
    [[ "$file" == dev.* ]] && url="$base/data/$file"
    if ! curl -fsSL --retry 2 -o "$staging/$file" "$url"; then
      echo "$url could not be downloaded: the polyphone data is not installed" >&2
      exit 1
    fi
  fi
done
if ! (cd "$staging" && sha256sum --quiet --strict -c "$sums" >&2); then
  echo "A file of the polyphone data is not the published one: it is not installed" >&2
  exit 1
fi
chmod -R u+w,a+rX "$staging"
rm -rf "$dest"
mv "$staging" "$dest"
