#!/usr/bin/env python3
"""The polyphones' learner: the rule that gains most is taken first, ties going to the
more general context; a later rule corrects what an earlier one spoilt; a neutral tone
the front end gives a known word is kept; the held-out fifth is never learned from; a
word corrected by hand is never learned against.

    polyphone_learning.py SOURCE_DIR
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "speech", "mandarin"))
import learn_polyphones  # noqa: E402


def example(gold, reading, *contexts, character="行"):
    return {"character": character, "gold": gold, "reading": reading, "contexts": list(contexts)}


def main():
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: {got!r}, expected {expected!r}")

    # "alone" gains one (two fixed, one spoilt), as does each neighbour; the general one
    # is taken, and then the neighbour that puts back what it spoilt.
    examples = [
        example("hang2", "xing2", "alone", "-1=银"),
        example("hang2", "xing2", "alone", "-1=同"),
        example("xing2", "xing2", "alone", "-1=步"),
        example("le5", "le5", "alone", character="了"),
    ]
    check("rules", learn_polyphones.learn(examples), [("行", "alone", "hang2"), ("行", "-1=步", "xing2")])
    check("nothing to correct", learn_polyphones.learn(examples[3:]), [])

    with tempfile.TemporaryDirectory() as work:
        sentences = os.path.join(work, "dev.sent")
        labels = os.path.join(work, "dev.lb")
        with open(sentences, "w", encoding="utf-8") as f:
            f.write("".join(f"第{k}句里的▁行▁\n" for k in range(10)))
        with open(labels, "w", encoding="utf-8") as f:
            f.write("hang2\n" * 9 + "shi5\n")
        readings = ["xing2\txing2\t行\t0\talone -1=的 nonsense=1"] * 9 + ["shi5\tshi5\t知识\t1\tw=知识@1"]
        # The labels' full tone where the front end has the neutral tone (知识 shi2) is
        # not learned; every fifth line from the fifth is held out; unknown kinds go.
        taken = learn_polyphones.read_examples(sentences, labels, readings, None)
        check("neutral tone kept", taken[-1]["gold"], "shi5")
        check("contexts", taken[0]["contexts"], ["alone", "-1=的"])
        held = learn_polyphones.read_examples(sentences, labels, readings, 4)
        check("held out", len(held), 8)
        # A word corrected by hand gives no context to learn against (知识 stays).
        checked = learn_polyphones.read_examples(sentences, labels, readings, None, {"知识"})
        check("checked word", checked[-1]["contexts"], [])
        check("a word of the corrections", "黄陂" in learn_polyphones.checked_words(), True)
        try:
            learn_polyphones.read_examples(sentences, labels, readings[:5], None)
            failures.append("readings of another length were taken")
        except SystemExit:
            pass

    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
