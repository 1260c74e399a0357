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

# Where each file is published: the sentences under data/, the licence at the top.
published() {
  case "$1" in
    dev.*) echo "$base/data/$1" ;;
    *) echo "$base/$1" ;;
  esac
}

source "$here/install-checked.sh"
install_checked "polyphone data" "$dest" "$sums" "$source_folder" dev.sent dev.lb LICENSE
