#!/usr/bin/env bash
# Installs the build into a staging folder as the Debian package does, and checks what
# a desktop needs of it: every file in its place, the menu entry and the AppStream
# description valid, the icons in their sizes, the installed Mandarin tool reading
# with the installed lexicon; then makes the .deb and has lintian check it.
#
#   tests/install_layout.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install layout: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/usr"
id=org.example.vocarim
for file in bin/vocarim bin/vocarim-pinyin libexec/vocarim/vocarim-export libexec/vocarim/vocarim-export-encoded libexec/vocarim/vocarim-espeak share/vocarim/mandarin.lex share/vocarim/mandarin-polyphones.tsv \
            share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/doc/vocarim/copyright \
            share/doc/vocarim/changelog.Debian.gz share/doc/vocarim/LICENSES.md \
            share/man/man1/vocarim.1.gz share/man/man1/vocarim-pinyin.1.gz \
            lib/speech-dispatcher-modules/sd_vocarim; do
  [[ -e "$usr/$file" ]] || fail "missing /usr/$file"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ "$(identify -format '%wx%h' "$png")" == "${size}x${size}" ]] || fail "$png is not ${size}x${size}"
done
# Nothing is installed outside /usr, nor beside the program but the program itself.
[[ "$(ls "$stage")" == "usr" ]] || fail "files outside /usr: $(ls "$stage")"

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
report=$(appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "the AppStream description is not valid: $report"
grep -qE '^[EWIP]:' <<<"$report" && fail "the AppStream description has remarks: $report"

# The installed tool finds the installed lexicon (the build's is out of its reach).
said=$(echo '银行行长' | env -u VOCARIM_DATA_DIR "$usr/bin/vocarim-pinyin" 2>&1)
[[ "$said" == "yin2 hang2 hang2 zhang3" ]] || fail "the installed vocarim-pinyin said: $said"

# The package itself, and what lintian says of it: no errors; warnings are listed.
(cd "$build" && rm -f vocarim_*.deb && cpack -G DEB >/dev/null) || fail "cpack failed"
deb=$(ls "$build"/vocarim_*.deb)
dpkg-deb --field "$deb" Depends | grep -q 'espeak-ng-data' || fail "the package does not depend on espeak-ng-data"
dpkg-deb --field "$deb" Recommends | grep -q 'mbrola-cn1' || fail "the package does not recommend the recorded Mandarin voice"
# Where the build prepared the Mandarin dictation model, the package carries it, with
# its licence and checksums, where the installed program looks for it.
if [[ -f "$build/models/zh-tdt_sc_8k/engine.ini" ]]; then
  contents=$(dpkg-deb --contents "$deb")
  for file in engine.ini COPYING SHA256SUMS gigatdt.5000.lm.bin mandarin_notone.dic tdt_sc_8k/mdef; do
    grep -q "/usr/share/vocarim/models/zh-tdt_sc_8k/$file\$" <<<"$contents" ||
      fail "the package lacks the Mandarin model's $file"
  done
fi
lintian --tag-display-limit 0 "$deb" | tee "$stage/lintian.txt" || true
grep -q '^E:' "$stage/lintian.txt" && fail "lintian reports errors"
echo "install layout: 1 passed, 0 failed"
