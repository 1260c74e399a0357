#!/usr/bin/python3
"""Writes the benchmark texts: about 35 KB of English and 100 KB of Chinese, made of
varied sentences of our own, so that no run depends on a downloaded corpus.

    make_texts.py FOLDER [DIVISOR]    (texts DIVISOR times shorter)"""
import itertools
import sys
from pathlib import Path

english = [
    "The morning train left the station a little after seven, carrying commuters who read, dozed or watched the fields go by.",
    "Numbers such as 1,250 and 3.75 percent are read the way a careful speaker would read them.",
    "She asked whether the library would stay open late on Thursday, and the answer was yes, until nine.",
    "A quiet river runs past the old mill, where children sometimes gather to skip flat stones across the water.",
    "Please remember to save your work before you close the program; unsaved changes cannot be recovered.",
    "In the spring, the hills turn green almost overnight, and the first wild flowers appear along the paths.",
    "He wrote the letter twice, because the first draft sounded far more angry than he had intended.",
    "Dr. Lee will see you at half past three in room 214, on the second floor.",
]
chinese = [
    "清晨的公园里，老人们在打太极拳，孩子们在草地上追逐嬉戏。",
    "请在离开办公室之前关闭电脑，并检查窗户是否已经关好。",
    "这本书讲述了一位年轻医生在偏远山村工作十年的经历。",
    "明天上午九点，会议将在三楼的小会议室举行，请准时参加。",
    "春天来了，河边的柳树发出了嫩绿的新芽，空气中弥漫着花香。",
    "他用了整整一个周末的时间，把旧自行车修理得像新的一样。",
    "天气预报说，今天下午可能会有雷阵雨，出门记得带伞。",
    "图书馆每周四晚上开放到九点，周末则提前到下午五点关门。",
]


def write(path, sentences, size, separator):
    text, lines = "", []
    for i, sentence in enumerate(itertools.cycle(sentences)):
        lines.append(sentence)
        if i % 4 == 3:
            lines.append("\n")
        text = separator.join(lines)
        if len(text.encode("utf-8")) >= size:
            break
    Path(path).write_text(text, encoding="utf-8")


out = Path(sys.argv[1])
divisor = int(sys.argv[2]) if len(sys.argv) > 2 else 1
write(out / "english.txt", english, 35_000 // divisor, " ")
write(out / "chinese.txt", chinese, 100_000 // divisor, "")
