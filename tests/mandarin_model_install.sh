#!/usr/bin/env bash
# The Mandarin dictation model's installer, on copies of the local folder the test set-up
# installs it from: a good copy is installed with its licence; a copy with a damaged or
# a missing file is refused, and an installed model is left as it was.
#
#   mandarin_model_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
shared="$source_dir/../shared/models/zh-tdt_sc_8k"
if [[ ! -d "$shared" ]]; then
  echo "no local copy of the Mandarin model beside the project: skipped"
  exit 0
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
# The test set-up installed it from there, and the build prepared it.
[[ -f "$build_dir/models/zh-tdt_sc_8k/engine.ini" ]] || fail "the build has no Mandarin model although $shared is there"

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
install() { "$source_dir/scripts/install-mandarin-model.sh" "$@" >"$work/log" 2>&1; }

install "$work/model" "$shared" || fail "a good copy was refused: $(cat "$work/log")"
for file in hmm/tdt_sc_8k/mdef lm/gigatdt.5000.DMP lm/mandarin_notone.dic COPYING; do
  [[ -f "$work/model/$file" ]] || fail "$file was not installed"
done
cmp -s "$work/model/hmm/tdt_sc_8k/sendump" "$shared/hmm/tdt_sc_8k/sendump" || fail "sendump differs from its source"

# One byte changed in a copy of the source.
cp -r "$shared" "$work/damaged"
chmod -R u+w "$work/damaged"
printf 'X' | dd of="$work/damaged/hmm/tdt_sc_8k/means" bs=1 seek=1000 conv=notrunc status=none
if install "$work/model" "$work/damaged"; then fail "a damaged file was installed"; fi
grep -q "not the published one" "$work/log" || fail "the refusal does not say why: $(cat "$work/log")"
cmp -s "$work/model/hmm/tdt_sc_8k/means" "$shared/hmm/tdt_sc_8k/means" || fail "the installed model was changed"

# A file missing from the source.
cp -r "$shared" "$work/half"
chmod -R u+w "$work/half"
rm "$work/half/lm/mandarin_notone.dic"
if install "$work/fresh" "$work/half"; then fail "a model with a file missing was installed"; fi
[[ ! -e "$work/fresh" ]] || fail "a half model was left in place"
ls "$work" | grep -q partial && fail "a partial folder was left behind"
echo "installed, and refused when damaged or incomplete"
