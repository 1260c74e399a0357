#!/usr/bin/env python3
"""The Mandarin dictation model's language model, as the build repairs it.

- Every bigram of the DMP file gets trigrams whose third words are in order, no
  trigram is given to two bigrams, and only a handful of trigrams that belong to no
  bigram are dropped: the offsets were read right.
- PocketSphinx's own scorer (sphinx_lm_eval) on the converted model gives sentences the
  probability that the DMP file's numbers give them by the back-off rules: the
  probabilities are unchanged.

    mandarin_language_model.py SOURCE_DIR MODEL_FOLDER BUILT_MODEL_FOLDER
"""
import math
import random
import re
import subprocess
import sys
from pathlib import Path

source, model, built = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
dmp = model / "lm" / "gigatdt.5000.DMP"
binary = built / "gigatdt.5000.lm.bin"
if not dmp.is_file() or not binary.is_file():
    print(f"no Mandarin dictation model in {model}: skipped")
    sys.exit(0)
sys.path.insert(0, str(source / "speech" / "models"))
import repair_sphinx_lm  # noqa: E402

faults = []
data = repair_sphinx_lm.read_dmp(str(dmp))
starts = repair_sphinx_lm.trigram_starts(data)
if any(b < a for a, b in zip(starts, starts[1:])):
    faults.append("the trigram lists of two bigrams overlap")
ones, twos, threes, dropped = repair_sphinx_lm.ngrams(data)
total = len(data["trigrams"])
print(f"{total - dropped} of {total} trigrams kept, {dropped} of no bigram dropped")
if dropped > total // 1000:
    faults.append(f"{dropped} trigrams dropped: the offsets were misread")

index = {word: i for i, (word, _, _) in enumerate(ones)}


def log10_probability(h2, h1, w):
    if h2 is not None and (h2, h1, w) in threes:
        return threes[(h2, h1, w)]
    backoff = twos[(h2, h1)][1] if h2 is not None and (h2, h1) in twos else 0.0
    if (h1, w) in twos:
        return backoff + twos[(h1, w)][0]
    return backoff + ones[h1][2] + ones[w][1]


def expected(words):
    """The sentence's log probability as sphinx_lm_eval counts it: the first word's
    unigram (none for <s>, which is only context), then each word given up to two
    before it."""
    ids = [index[w] for w in words]
    total = 0.0 if words[0] == "<s>" else ones[ids[0]][1]
    for i in range(1, len(ids)):
        total += log10_probability(ids[i - 2] if i >= 2 else None, ids[i - 1], ids[i])
    return total


# Sentences made of trigrams from all over the file (the stretches after each offset
# table entry and after the 16-bit carry included), with a word after each so that
# backed-off trigrams and bigrams are scored too.
random.seed(7)
start, end = index["<s>"], index["</s>"]
keys = [k for k in sorted(threes) if end not in k and start not in k[1:]]
sentences = []
for k in range(0, len(keys), len(keys) // 40):
    a, b, c = keys[k]
    d = random.choice([i for i in range(len(ones)) if i not in (start, end)])
    sentences.append([ones[a][0], ones[b][0], ones[c][0], ones[d][0]])
log_base = math.log10(1.0001)
worst = 0.0
for words in sentences:
    out = subprocess.run(["sphinx_lm_eval", "-lm", str(binary), "-text", " ".join(words)],
                         capture_output=True, text=True)
    found = re.search(r"lm score: (-?\d+)", out.stdout + out.stderr)
    if not found:
        faults.append(f"sphinx_lm_eval gave no score for {' '.join(words)}")
        continue
    score = int(found.group(1)) * log_base
    difference = abs(score - expected(words))
    worst = max(worst, difference)
    # PocketSphinx keeps every model it loads (ARPA text as well) with its numbers
    # quantized to 16 bits: a few thousandths of a log10 unit per word at most.
    if difference > 0.005 * len(words):
        faults.append(f"{' '.join(words)}: log10 probability {score:.4f}, the DMP file's {expected(words):.4f}")
print(f"{len(sentences)} sentences scored; largest difference {worst:.5f} (log10)")
for fault in faults:
    print("FAULT:", fault)
sys.exit(1 if faults else 0)
