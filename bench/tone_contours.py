#!/usr/bin/env python3
"""Hears the tones of the Mandarin voices: exports syllables and words through the
program, tracks their pitch with Praat, and classifies each syllable's contour.

  tone_contours.py BUILD_DIR WORK_DIR [--rates 0,5,10] [--plots DOCS_DIR]

For each Mandarin voice: isolated syllables of the four tones, and two-syllable words
with tone sandhi and neutral tones (each word's second syllable starts with a voiceless
consonant, so that the voicing cuts the word into its syllables). The tone a syllable
should have is the one the front end reads (vocarim-pinyin), sandhi applied. A
syllable's contour matches its tone when:
  1   level (within 2 semitones) and high in the voice's range;
  2   rising by 2 semitones or more, without first dipping by more than 1.5;
  3   alone or last: dipping by 1 semitone or more, then rising 2 or more from the
      lowest point; before another syllable (the half third): low and not rising;
  4   falling by 3 semitones or more from the upper half of the range;
  5   (neutral) above the end of the syllable before it after a third tone, below it
      after any other.
Each voice is heard at every rate given (-10..10; 0 when none is given).
With --plots, the welcome text and a paragraph of news are exported by both voices and
their pitch tracks drawn side by side (gnuplot) into DOCS_DIR.
"""
import pathlib
import statistics
import subprocess
import sys

from praat_track import Tracker, gnuplot_rows, voiced_runs

VOICES = [
    ("cn1", "mbrola", "cn1"),
    ("espeak-ng", "espeak-ng", "Chinese (Mandarin, latin as English)"),
]
# Syllables of the four tones, as characters read alone (ma1 ma2 ma3 ma4, yi1 …).
SYLLABLES = ["妈麻马骂", "衣移椅意", "八拔把爸", "低敌底地", "汤糖躺烫", "乌无五物", "分坟粉份",
             "蒿毫好号", "七骑起气", "迂鱼雨玉", "包薄宝报", "诗时使是"]
WORDS = ["你好", "水桶", "老师", "好看", "北京", "很少", "美术", "东西", "桌子", "喜欢", "谢谢",
         "学校", "学生", "不是", "一个", "一天", "电话", "中心", "椅子", "姐姐", "看看", "想想"]
WELCOME = "语音插件启动成功\n欢迎使用本程序\n作者: Vocarim 开发组"
NEWS = ("本市今年第三季度的地区生产总值同比增长百分之五点二，其中服务业增加值占比超过六成。"
        "市统计局表示，消费市场稳步恢复，十月份社会消费品零售总额达到三百八十亿元。")

def semitones(hz):
    return 12 * __import__("math").log2(hz / 100.0)


def export(build, synthesizer, voice, text, path, rate=0):
    subprocess.run([str(build / "vocarim-export"), synthesizer, voice, str(rate), "100", str(path)],
                   input=text.encode(), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stretches(points, gap=0.03, shortest=0.04):
    """The voiced stretches of a track: points closer than `gap` s go together."""
    return [r for r in voiced_runs(points, gap) if r[-1][0] - r[0][0] >= shortest]


def shape(run):
    """Start, end, lowest (semitones), where the lowest lies (0..1), the mean."""
    st = [semitones(f) for _, f in run]
    n = len(st)
    trimmed = st[n // 10: n - n // 10] or st
    k = max(1, len(trimmed) // 5)
    start, end = statistics.median(trimmed[:k]), statistics.median(trimmed[-k:])
    low = min(trimmed)
    where = trimmed.index(low) / max(1, len(trimmed) - 1)
    return start, end, low, where, statistics.mean(trimmed)


def matches(tone, final, s, previous, range_):
    start, end, low, where, mean = s
    bottom, top = range_
    level = (mean - bottom) / max(1e-6, top - bottom)
    if tone == 1:
        return abs(end - start) < 2 and level >= 0.5
    if tone == 2:
        return end - start >= 2 and start - low <= 1.5
    if tone == 3:
        if final:
            return start - low >= 1 and end - low >= 2 and 0.15 <= where <= 0.85
        return level <= 0.4 and end <= start + 1
    if tone == 4:
        return start - end >= 3 and (start - bottom) / max(1e-6, top - bottom) >= 0.5
    if previous is None:
        return False
    prev_tone, prev_end = previous
    return mean > prev_end if prev_tone == 3 else mean < prev_end


def main():
    build, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    plots = pathlib.Path(sys.argv[sys.argv.index("--plots") + 1]) if "--plots" in sys.argv else None
    rates = [int(r) for r in sys.argv[sys.argv.index("--rates") + 1].split(",")] if "--rates" in sys.argv else [0]
    work.mkdir(parents=True, exist_ok=True)
    tracker = Tracker(work)
    items = [c for four in SYLLABLES for c in four] + WORDS
    reading = subprocess.run([str(build / "vocarim-pinyin")], input="\n".join(items) + "\n", check=True,
                             capture_output=True, text=True).stdout.splitlines()
    for (label, synthesizer, voice), rate in ((v, r) for v in VOICES for r in rates):
        tracks = []
        for i, item in enumerate(items):
            wav = work / f"{label}-{i}.wav"
            export(build, synthesizer, voice, item, wav, rate)
            tracks.append(tracker.track(wav)[0])
        every = sorted(semitones(f) for t in tracks[: 4 * len(SYLLABLES)] for _, f in t)
        range_ = (every[len(every) // 20], every[len(every) * 19 // 20])
        matched = total = 0
        per_tone = {}
        misses = []
        for item, said, points in zip(items, reading, tracks):
            syllables = said.split()
            runs = stretches(points)
            tones = [int(s[-1]) for s in syllables]
            total += len(tones)
            if len(runs) != len(tones):
                misses.append(f"{item} ({said}): {len(runs)} voiced stretches")
                for tone in tones:
                    per_tone.setdefault(tone, [0, 0])[1] += 1
                continue
            previous = None
            for k, (tone, run) in enumerate(zip(tones, runs)):
                s = shape(run)
                ok = matches(tone, k == len(tones) - 1, s, previous, range_)
                per_tone.setdefault(tone, [0, 0])
                per_tone[tone][1] += 1
                if ok:
                    matched += 1
                    per_tone[tone][0] += 1
                else:
                    misses.append(f"{item} ({said}) syllable {k + 1}: start {s[0]:.1f} end {s[1]:.1f} "
                                  f"lowest {s[2]:.1f} at {s[3]:.2f}")
                previous = (tone, s[1])
        tones = ", ".join(f"tone {t} {m}/{n}" for t, (m, n) in sorted(per_tone.items()))
        print(f"{label} at rate {rate}: {matched}/{total} syllables' contours match their tones ({100 * matched / total:.1f}%); "
              f"{tones}; range {range_[1] - range_[0]:.1f} semitones")
        for miss in misses:
            print(f"  {miss}")
    if plots:
        plots.mkdir(parents=True, exist_ok=True)
        for name, text in (("welcome", WELCOME), ("news", NEWS)):
            data = []
            for label, synthesizer, voice in VOICES:
                wav = work / f"{name}-{label}.wav"
                export(build, synthesizer, voice, text, wav)
                dat = work / f"{name}-{label}.dat"
                dat.write_text(gnuplot_rows(tracker.track(wav)[0]))
                data.append((label, dat))
            png = plots / f"pitch-{name}.png"
            plot = "; ".join(f"'{d}' using 1:2 with lines lw 2 title '{label}'" for label, d in data)
            subprocess.run(["gnuplot", "-e",
                            f"set terminal png size 1200,420; set output '{png}'; set xlabel 'seconds'; "
                            f"set ylabel 'Hz'; set logscale y; set yrange [70:500]; set ytics (80, 100, 150, 200, 300, 400); set grid; "
                            f"set title 'Pitch of the {name} text: cn1 against espeak-ng'; "
                            f"plot {plot.replace('; ', ', ')}"], check=True)
            print(f"plot: {png}")


if __name__ == "__main__":
    main()
