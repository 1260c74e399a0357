#!/usr/bin/python3
"""pocketsphinx_batch over the same LibriVox files with the same en-us model: its word
error rate and real-time factor, as a reference for the control's decoder."""
import re
import subprocess
import sys
from pathlib import Path

data, work = Path(sys.argv[1]), Path(sys.argv[2])
model = Path("/usr/share/pocketsphinx/model/en-us")
hyp = work / "batch.hyp"
log = subprocess.run(
    ["pocketsphinx_batch", "-adcin", "yes", "-cepdir", str(data), "-cepext", ".wav",
     "-ctl", str(data / "fileids"), "-hmm", str(model / "en-us"), "-lm", str(model / "en-us.lm.bin"),
     "-dict", str(model / "cmudict-en-us.dict"), "-hyp", str(hyp)],
    capture_output=True, text=True).stderr


def words(line):
    return [w for w in re.sub(r"\(.*\)\s*$", "", line).split() if w not in ("<s>", "</s>")]


def distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diagonal, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1]))
            diagonal = up
    return row[len(b)]


refs = [words(l) for l in (data / "transcription").read_text().splitlines() if l.strip()]
hyps = [words(l) for l in hyp.read_text().splitlines()]
errors = sum(distance(r, h) for r, h in zip(refs, hyps))
total = sum(len(r) for r in refs)
m = re.search(r"TOTAL ([\d.]+) seconds speech, ([\d.]+) seconds CPU, ([\d.]+) seconds wall", log)
speech, wall = float(m.group(1)), float(m.group(3))
print(f"pocketsphinx_batch: WER {100 * errors / total:.1f}% ({errors}/{total} words), "
      f"real-time factor {wall / speech:.3f} ({wall:.2f} s for {speech:.2f} s of audio)")
