#!/usr/bin/env python3
"""Compiles the Mandarin word lexicon that the reading front end maps at run time.

Input: the npm package @pinyin-pro/data (its json/complete.json: word -> [pinyin with
tone marks, relative frequency]) and our own corrections (word TAB numbered pinyin;
a line replaces or adds a word). Output: one little-endian file.

  header   "VCLX" u32 version, u32 syllables, u32 entries, u32 maxChars,
           f32 unknownLogP, u32 syllableTableOffset, u32 indexOffset, u32 recordsOffset
  syllable table  per syllable: u8 length, ASCII bytes ("zhong1")
  index    per entry, in the order of its key's UTF-16 code units: u32 record offset
  records  u8 chars, u8 syllables, f32 log probability, key in UTF-16LE,
           u16 syllable ids

Pinyin is written with tone digits (5 for the neutral tone) and "v" for "ü".
"""
import argparse
import io
import json
import math
import struct
import sys
import tarfile
import unicodedata

TONE_MARKS = {
    "ā": ("a", 1), "á": ("a", 2), "ǎ": ("a", 3), "à": ("a", 4),
    "ē": ("e", 1), "é": ("e", 2), "ě": ("e", 3), "è": ("e", 4),
    "ī": ("i", 1), "í": ("i", 2), "ǐ": ("i", 3), "ì": ("i", 4),
    "ō": ("o", 1), "ó": ("o", 2), "ǒ": ("o", 3), "ò": ("o", 4),
    "ū": ("u", 1), "ú": ("u", 2), "ǔ": ("u", 3), "ù": ("u", 4),
    "ǖ": ("v", 1), "ǘ": ("v", 2), "ǚ": ("v", 3), "ǜ": ("v", 4), "ü": ("v", 0),
    "ḿ": ("m", 2), "ń": ("n", 2), "ň": ("n", 3), "ǹ": ("n", 4),
}
MAX_CHARS = 8


def numbered(syllable):
    """'zhōng' -> 'zhong1', 'ma' -> 'ma5', 'lǜ' -> 'lv4'."""
    tone = 5
    out = []
    for ch in syllable.lower():
        if ch in TONE_MARKS:
            base, mark = TONE_MARKS[ch]
            out.append(base)
            if mark:
                tone = mark
        else:
            out.append(ch)
    plain = "".join(out)
    if not plain.isascii() or not plain.isalpha():
        return None
    return f"{plain}{tone}"


def is_han(text):
    return all(unicodedata.name(ch, "").startswith("CJK") and unicodedata.category(ch) == "Lo" for ch in text)


def read_corrections(path):
    """Our corrections, (line number, word, pinyin) for each line that is not a comment."""
    with open(path, encoding="utf-8") as corrections:
        for number, line in enumerate(corrections, 1):
            line = line.split("#", 1)[0].strip()
            if line:
                word, pinyin = line.split("\t", 1)
                yield number, word, pinyin


def read_package(path):
    with tarfile.open(path) as tar:
        member = tar.getmember("package/json/complete.json")
        return json.load(io.TextIOWrapper(tar.extractfile(member), encoding="utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package", help="the @pinyin-pro/data tarball")
    parser.add_argument("corrections", help="our own corrections, word TAB pinyin")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()

    words = {}
    total = 0.0
    for word, (pinyin, frequency) in read_package(args.package).items():
        if not 0 < len(word) <= MAX_CHARS or not is_han(word):
            continue
        syllables = [numbered(s) for s in pinyin.split()]
        if len(syllables) != len(word) or None in syllables:
            continue
        frequency = float(frequency)
        if frequency <= 0:
            continue
        words[word] = (syllables, frequency)
        total += frequency

    smallest = min(f for _, f in words.values())
    for number, word, pinyin in read_corrections(args.corrections):
        syllables = pinyin.split()
        if len(syllables) != len(word) or not is_han(word):
            sys.exit(f"{args.corrections}:{number}: '{word}' does not match '{pinyin}'")
        # A word that is added counts as a moderately common one.
        frequency = words[word][1] if word in words else 1e-8
        words[word] = (syllables, frequency)

    syllable_ids = {}
    for syllables, _ in words.values():
        for s in syllables:
            syllable_ids.setdefault(s, len(syllable_ids))
    if len(syllable_ids) >= 65536:
        sys.exit("too many syllables")

    keys = sorted(words, key=lambda w: w.encode("utf-16-be"))
    records = bytearray()
    offsets = []
    for word in keys:
        syllables, frequency = words[word]
        offsets.append(len(records))
        records += struct.pack("<BBf", len(word), len(syllables), math.log(frequency / total))
        records += word.encode("utf-16-le")
        records += struct.pack(f"<{len(syllables)}H", *(syllable_ids[s] for s in syllables))

    table = bytearray()
    for s in sorted(syllable_ids, key=syllable_ids.get):
        table += struct.pack("<B", len(s)) + s.encode("ascii")

    header_size = 4 + 4 * 4 + 4 + 3 * 4
    table_offset = header_size
    index_offset = table_offset + len(table)
    index_offset += (-index_offset) % 4
    records_offset = index_offset + 4 * len(offsets)
    unknown = math.log(smallest / total) - 2.0

    with open(args.output, "wb") as out:
        out.write(b"VCLX")
        out.write(struct.pack("<IIIIfIII", 1, len(syllable_ids), len(keys), MAX_CHARS, unknown,
                              table_offset, index_offset, records_offset))
        out.write(table)
        out.write(b"\0" * (index_offset - table_offset - len(table)))
        out.write(struct.pack(f"<{len(offsets)}I", *offsets))
        out.write(records)
    print(f"{args.output}: {len(keys)} words, {len(syllable_ids)} syllables")


if __name__ == "__main__":
    main()
