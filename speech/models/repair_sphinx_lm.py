#!/usr/bin/env python3
"""Rewrites a Sphinx DMP trigram language model as ARPA text that today's PocketSphinx loads.

Some DMP files were written by a tool that kept each bigram's first-trigram offset in
16 bits and filled the per-segment offset table only now and then:

- most bigrams hold their first trigram's absolute index modulo 65536, with no table
  entry for the carry;
- where the table has an entry, the bigrams of the unigrams whose lists start in that
  segment count from it instead;
- the last bigram before such an entry appears to own a few trigrams that belong to no
  bigram (their third words are not in order).

PocketSphinx reads the table as it is, finds trigrams with no bigram and refuses the
file. This script finds each bigram's trigrams again, keeps every n-gram's probability
and back-off weight as the file gives them, drops the trigrams that belong to no bigram,
and writes the model as ARPA text. An ARPA reader needs a bigram for each trigram's last
two words as well; where the file has none, one is added with the probability the model
gives it by backing off, and no back-off weight of its own, so that every probability
stays what it was.

    repair_sphinx_lm.py model.DMP -o model.arpa
"""

import argparse
import struct
import sys

HEADER = b"Darpa Trigram LM\0"
SEGMENT_BITS = 9  # 512 bigrams per offset-table segment


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def int32(self):
        value = struct.unpack_from("<i", self.data, self.at)[0]
        self.at += 4
        return value

    def skip(self, count):
        if count < 0 or self.at + count > len(self.data):
            raise ValueError("truncated file")
        self.at += count

    def array(self, fmt, count, size):
        if count < 0 or self.at + count * size > len(self.data):
            raise ValueError("truncated file")
        values = list(struct.iter_unpack("<" + fmt, self.data[self.at:self.at + count * size]))
        self.at += count * size
        return values

    def floats(self):
        count = self.int32()
        return [v[0] for v in self.array("f", count, 4)]


def read_dmp(path):
    """The model's words, unigrams, bigrams and trigrams as the file holds them."""
    with open(path, "rb") as f:
        r = Reader(f.read())
    if r.int32() != len(HEADER) or r.data[r.at:r.at + len(HEADER)] != HEADER:
        raise ValueError("not a DMP language model")
    r.skip(len(HEADER))
    r.skip(r.int32())  # the name of the file it was made from
    count = r.int32()
    if count <= 0:  # a versioned header: a time stamp and comment lines, then the count
        r.int32()
        while (length := r.int32()) != 0:
            r.skip(length)
        count = r.int32()
    n1, n2, n3 = count, r.int32(), r.int32()
    unigrams = r.array("iffi", n1 + 1, 16)  # map id, probability, back-off, first bigram
    bigrams = r.array("HHHH", n2 + 1, 8)  # word, probability index, back-off index, trigram offset
    trigrams = r.array("HH", n3, 4)  # word, probability index
    prob2 = r.floats()
    backoff2 = r.floats()
    prob3 = r.floats()
    segments = [v[0] for v in r.array("i", r.int32(), 4)]
    length = r.int32()
    words = r.data[r.at:r.at + length].split(b"\0")[:n1]
    if len(words) != n1:
        raise ValueError("the word list does not match the unigram count")
    return dict(words=[w.decode("utf-8") for w in words], unigrams=unigrams, bigrams=bigrams,
                trigrams=trigrams, prob2=prob2, backoff2=backoff2, prob3=prob3, segments=segments)


def trigram_starts(model):
    """Each bigram's first trigram as an absolute index (one more entry for the end)."""
    unigrams, bigrams, segments = model["unigrams"], model["bigrams"], model["segments"]
    n2 = len(bigrams) - 1
    # Which unigram's list each bigram is in: the offset table applies by where that
    # list starts.
    list_start = [0] * (n2 + 1)
    for u in range(len(unigrams) - 1):
        first, last = unigrams[u][3], unigrams[u + 1][3]
        for b in range(first, last):
            list_start[b] = first
    list_start[n2] = n2
    starts = []
    carry = 0
    previous = None
    for b in range(n2 + 1):
        offset = bigrams[b][3]
        base = segments[list_start[b] >> SEGMENT_BITS] if (list_start[b] >> SEGMENT_BITS) < len(segments) else 0
        if base:
            starts.append(base + offset)
            continue
        if previous is not None and offset < previous:
            carry += 65536
        previous = offset
        starts.append(carry + offset)
    return starts


def ngrams(model):
    """Unigrams, bigrams and trigrams with their log10 probabilities and back-offs."""
    words, unigrams, bigrams, trigrams = model["words"], model["unigrams"], model["bigrams"], model["trigrams"]
    prob2, backoff2, prob3 = model["prob2"], model["backoff2"], model["prob3"]
    starts = trigram_starts(model)
    ones = [(words[u], unigrams[u][1], unigrams[u][2]) for u in range(len(words))]
    twos = {}
    threes = {}
    dropped = 0
    for u in range(len(words)):
        for b in range(unigrams[u][3], unigrams[u + 1][3]):
            w2, p, bo, _ = bigrams[b]
            twos[(u, w2)] = (prob2[p], backoff2[bo] if bo < len(backoff2) else 0.0)
            first, end = starts[b], min(starts[b + 1], len(trigrams))
            third = [trigrams[t][0] for t in range(first, end)]
            if any(a >= c for a, c in zip(third, third[1:])):
                dropped += len(third)  # not one bigram's list: trigrams of no bigram
                continue
            for t in range(first, end):
                w3, p3 = trigrams[t]
                threes[(u, w2, w3)] = prob3[p3]
    dropped += len(trigrams) - starts[-1] if starts[-1] < len(trigrams) else 0
    return ones, twos, threes, dropped


def write_arpa(model, out):
    ones, twos, threes, dropped = ngrams(model)
    words = model["words"]
    added = 0
    for (u, v, w) in threes:
        if (v, w) not in twos:
            # P(w | v) by backing off: the back-off of v and the unigram of w.
            twos[(v, w)] = (ones[v][2] + ones[w][1], 0.0)
            added += 1
    out.write("\\data\\\n")
    out.write("ngram 1=%d\nngram 2=%d\nngram 3=%d\n\n" % (len(ones), len(twos), len(threes)))
    out.write("\\1-grams:\n")
    for word, p, bo in ones:
        out.write("%.6f %s %.6f\n" % (p, word, bo))
    out.write("\n\\2-grams:\n")
    for (u, v) in sorted(twos):
        p, bo = twos[(u, v)]
        out.write("%.6f %s %s %.6f\n" % (p, words[u], words[v], bo))
    out.write("\n\\3-grams:\n")
    for (u, v, w) in sorted(threes):
        out.write("%.6f %s %s %s\n" % (threes[(u, v, w)], words[u], words[v], words[w]))
    out.write("\n\\end\\\n")
    return dropped, added


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dmp")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    try:
        model = read_dmp(args.dmp)
    except (OSError, ValueError, UnicodeDecodeError, struct.error) as error:
        sys.exit("%s: %s" % (args.dmp, error))
    with open(args.output, "w", encoding="utf-8") as out:
        dropped, added = write_arpa(model, out)
    print("%s: %d trigrams of no bigram dropped, %d bigrams added for trigrams' last two words"
          % (args.output, dropped, added))


if __name__ == "__main__":
    main()
