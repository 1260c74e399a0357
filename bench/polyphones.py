#!/usr/bin/env python3
"""Scores the Mandarin front end's polyphones on the CPP sentences: the share of marked
characters read right, on the fifth of the sentences that the learned readings are
never learned from (every fifth, from the fifth), before and after them.

    bench/polyphones.py BUILD CPP_FOLDER

A reading is right when it is the label's, or a third tone said as a second by the tone
sandhi (the labels give each character's own tone), or 一 and 不 in another tone. Also
given: the share when a neutral tone where the label has the same syllable's full tone
counts as right (the labels give 衣服 yi1 fu2, 知识 zhi1 shi2, 枇杷 pi2 pa2 where the
dictionaries and the front end have fu5, shi5, pa5). The learned readings are learned
here from the other four fifths; the installed ones are learned from all the sentences.
"""
import collections
import os
import subprocess
import sys
import tempfile

MANDARIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "speech", "mandarin")
sys.path.insert(0, MANDARIN)
from learn_polyphones import lines  # noqa: E402

HOLD_OUT = 4


def right(gold, ours, character):
    if gold == ours:
        return True
    if ours[:-1] != gold[:-1]:
        return False
    return (gold[-1] == "3" and ours[-1] == "2") or character in "一不"


def main():
    build, cpp = sys.argv[1], sys.argv[2]
    reader = os.path.join(build, "vocarim-pinyin")
    learner = os.path.join(MANDARIN, "learn_polyphones.py")
    sentences_path, labels_path = os.path.join(cpp, "dev.sent"), os.path.join(cpp, "dev.lb")
    with open(sentences_path, encoding="utf-8", newline="") as f:
        sentences = lines(f.read())
    with open(labels_path, encoding="utf-8", newline="") as f:
        labels = [label.strip().replace("u:", "v") for label in lines(f.read())]

    def read(*options):
        with open(sentences_path, "rb") as stdin:
            out = subprocess.run([reader, "--marked", *options], stdin=stdin, stdout=subprocess.PIPE, check=True)
        return [line.split("\t")[0] for line in lines(out.stdout.decode("utf-8"))]

    with tempfile.TemporaryDirectory() as work:
        held_out_rules = os.path.join(work, "polyphones.tsv")
        subprocess.run([sys.executable, learner, sentences_path, labels_path, reader, "--hold-out", str(HOLD_OUT),
                        "-o", held_out_rules], check=True)
        before, after = read("--without-learned"), read("--polyphones", held_out_rules)
        rules = sum(1 for line in open(held_out_rules, encoding="utf-8") if not line.startswith("#"))

    held = [k for k in range(len(sentences)) if k % 5 == HOLD_OUT]
    misses = collections.Counter()
    for name, readings in (("before", before), ("after", after)):
        good = toneless = neutral = 0
        for k in held:
            character = sentences[k][sentences[k].index("\u2581") + 1]
            ok = right(labels[k], readings[k], character)
            good += ok
            toneless += readings[k][:-1] == labels[k][:-1]
            neutral += ok or (readings[k].endswith("5") and readings[k][:-1] == labels[k][:-1])
            if name == "after" and not ok:
                misses[character] += 1
        print(f"polyphones on CPP's held-out fifth ({len(held)} characters), {name} the learned readings"
              f"{f' ({rules} rules)' if name == 'after' else ''}: {100 * good / len(held):.2f}% right, "
              f"{100 * neutral / len(held):.2f}% with neutral tones counted, {100 * toneless / len(held):.2f}% without tones")
    print("  most missed after:", " ".join(f"{c}{n}" for c, n in misses.most_common(15)))


if __name__ == "__main__":
    main()
