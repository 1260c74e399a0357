#!/usr/bin/env python3
"""Learns the readings of characters with several readings from sentences whose
readings are known, as rules that correct the front end where it reads them wrong.

Input: sentences, each marking one character with U+2581 on both sides, their
readings (numbered pinyin, one a line, "u:" for "ü"), and how the front end read each
marked character without learned readings (`vocarim-pinyin --marked --without-learned`:
spoken, settled, word, place, contexts). Output: the rules, one a line,
"character TAB context TAB reading", in the order they are applied.

The learning is transformation-based: for each character, starting from the front
end's readings, it takes again and again the rule "in this context, read it so" that
corrects the most readings less those it spoils, ties going to the more general
context, until no rule gains. A rule must gain at least once. With --hold-out N,
every fifth sentence from the Nth (0-4) is left out, to be scored on.

The words of corrections.tsv (beside this script) were checked by hand: where the
sentences' labels read one of them otherwise (黄陂 bei1 for Huangpi), no rule is learned
against it.
"""
import argparse
import collections
import os
import subprocess
import sys

from make_lexicon import read_corrections

# The contexts from the most general to the most particular: ties go to the first.
ORDER = ["alone", "w", "±1", "-1", "+1", "pw", "nw", "-2", "+2"]


def kind(context):
    return context.split("=", 1)[0]


def lines(text):
    """The lines of a text, cut at line feeds only (as the reader reads them)."""
    return text.removesuffix("\n").split("\n")


def checked_words(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "corrections.tsv")):
    """The words whose readings were corrected by hand."""
    return {word for _, word, _ in read_corrections(path)}


def read_examples(sentences, labels, readings, hold_out, checked=frozenset()):
    with open(sentences, encoding="utf-8", newline="") as s, open(labels, encoding="utf-8", newline="") as l:
        sentences, labels = lines(s.read()), lines(l.read())
    if len(sentences) != len(labels) or len(readings) != len(sentences):
        sys.exit("learn_polyphones: the sentences, their readings and the front end's do not match line for line")
    examples = []
    for number, (sentence, label, reading) in enumerate(zip(sentences, labels, readings)):
        if hold_out is not None and number % 5 == hold_out:
            continue
        fields = reading.split("\t")
        mark = sentence.find("\u2581")
        if mark < 0 or len(fields) != 5 or fields[1] == "-":
            continue
        gold = label.strip().replace("u:", "v")
        # The neutral tone of a word the front end knows (部分 bu4 fen5, 晚上 wan3
        # shang5) is kept where the labels give the syllable its full tone.
        if fields[1].endswith("5") and fields[1][:-1] == gold[:-1]:
            gold = fields[1]
        examples.append({
            "character": sentence[mark + 1],
            "gold": gold,
            "reading": fields[1],
            "contexts": [c for c in fields[4].split(" ")
                         if kind(c) in ORDER and not (kind(c) == "w" and c[2:].rsplit("@", 1)[0] in checked)],
        })
    return examples


def learn(examples):
    by_character = collections.defaultdict(list)
    for example in examples:
        by_character[example["character"]].append(example)
    rules = []
    for character in sorted(by_character):
        group = by_character[character]
        current = [e["reading"] for e in group]
        while True:
            fixes = collections.Counter()
            for k, e in enumerate(group):
                if current[k] != e["gold"]:
                    for context in e["contexts"]:
                        fixes[(context, e["gold"])] += 1
            best, best_key = None, None
            for (context, reading), fixed in fixes.items():
                spoilt = sum(1 for k, e in enumerate(group)
                             if context in e["contexts"] and current[k] == e["gold"] != reading)
                gain = fixed - spoilt
                if gain < 1:
                    continue
                key = (-gain, ORDER.index(kind(context)), context, reading)
                if best_key is None or key < best_key:
                    best, best_key = (context, reading), key
            if best is None:
                break
            rules.append((character,) + best)
            for k, e in enumerate(group):
                if best[0] in e["contexts"]:
                    current[k] = best[1]
    return rules


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sentences")
    parser.add_argument("labels")
    parser.add_argument("reader", help="vocarim-pinyin, run with --marked --without-learned on the sentences")
    parser.add_argument("--hold-out", type=int, choices=range(5))
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    with open(args.sentences, "rb") as sentences:
        readings = subprocess.run([args.reader, "--marked", "--without-learned"], stdin=sentences,
                                  stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    readings = lines(readings)
    examples = read_examples(args.sentences, args.labels, readings, args.hold_out, checked_words())
    if not examples:
        sys.exit("learn_polyphones: no sentences to learn from")
    rules = learn(examples)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("# Learned readings of Mandarin polyphones: character, context, reading.\n"
                  "# Made by learn_polyphones.py from the CPP data set (Apache License 2.0,\n"
                  f"# see mandarin-lexicon-licenses.md): {len(examples)} sentences, {len(rules)} rules.\n")
        for rule in rules:
            out.write("\t".join(rule) + "\n")


if __name__ == "__main__":
    main()
