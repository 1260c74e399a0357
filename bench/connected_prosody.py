#!/usr/bin/env python3
"""Measures the pitch and the timing of running Mandarin speech, as Praat tracks them:
the recorded voice (cn1) reading a paragraph of news, a dialogue and a long sentence
without a comma, beside real Mandarin recordings where they lie beside the project.

  connected_prosody.py BUILD_DIR WORK_DIR [REAL_RECORDINGS_DIR] [--plot PNG [--before EXPORTER]]

For each text, and for the real recordings taken together:
  excursions/s   movements of more than 6 semitones within 250 ms, per second of speech
  median fall    the median size of the falls (a peak to the following valley, 1 st or more)
  falls >= 8     the share of those falls of 8 semitones or more
  p90 30 ms      the 90th percentile of the change of pitch within 30 ms of voicing
  declination    the median slope of the peaks (highest point of each 250 ms) within a
                 stretch between pauses of 1 s or longer, in semitones per second
  final          the last 400 ms of voicing before the end of a statement against the
                 median of that sentence's voicing, in semitones
  pauses         silences of 150 ms or more inside the speech
  syl/s          syllables per second of speech, pauses left out
With --plot, the news paragraph's pitch track is drawn into PNG (gnuplot); --before
draws beside it the track of an earlier build's vocarim-export.
"""
import math
import pathlib
import statistics
import subprocess
import sys

from praat_track import Tracker, gnuplot_rows, voiced_runs

NEWS = ("本市今年第三季度的地区生产总值同比增长百分之五点二，其中服务业增加值占比超过六成。"
        "市统计局表示，消费市场稳步恢复，十月份社会消费品零售总额达到三百八十亿元。")
DIALOGUE = ("你今天晚上有空吗？有啊，怎么了？我想请你去看电影，听说新上映的那部片子很好看。"
            "好啊，几点见面？七点半在电影院门口等你吧。")
LONG = ("我们学校图书馆新买的那批关于中国古代历史和传统文化的书籍已经全部整理完毕"
        "并且从下个星期一开始就可以免费借给全校所有的老师和同学们阅读了。")
TEXTS = [("news", NEWS), ("dialogue", DIALOGUE), ("long sentence", LONG)]

def st(hz):
    return 12 * math.log2(hz / 100.0)


def syllables(text):
    return sum(1 for c in text if "\u4e00" <= c <= "\u9fff")


def track(tracker, wav):
    """The pitch in semitones, the silences inside the speech, its start and end."""
    pitch, silent, sounding = tracker.track(wav)
    start, end = sounding[0][0], sounding[-1][1]
    inner = [(a, b) for a, b in silent if a > start and b < end]
    return [(t, st(f)) for t, f in pitch], inner, start, end


def smooth(points, width=5):
    """A running median over `width` frames, within each voiced stretch."""
    out = []
    for i, (t, v) in enumerate(points):
        near = [u for s, u in points[max(0, i - width // 2): i + width // 2 + 1] if abs(s - t) <= 0.02 * width]
        out.append((t, statistics.median(near)))
    return out


def measures(pitch, silences, start, end, count, sentence_ends):
    pitch = smooth(pitch)
    speech = (end - start) - sum(b - a for a, b in silences)
    # Large excursions: a window of 250 ms whose pitch spans more than 6 semitones; the
    # next one is looked for after it.
    excursions, i = 0, 0
    while i < len(pitch):
        t0 = pitch[i][0]
        window = [v for t, v in pitch[i:] if t - t0 <= 0.25]
        if max(window) - min(window) > 6:
            excursions += 1
            while i < len(pitch) and pitch[i][0] - t0 <= 0.25:
                i += 1
        else:
            i += 1
    # Falls: from each peak to the valley after it, within a voiced stretch or across a
    # short voiceless gap (a consonant).
    falls = []
    for run in voiced_runs(pitch, gap=0.12):
        values = [v for _, v in run]
        k = 0
        while k < len(values) - 1:
            while k < len(values) - 1 and values[k + 1] >= values[k]:
                k += 1
            peak = values[k]
            while k < len(values) - 1 and values[k + 1] <= values[k]:
                k += 1
            if peak - values[k] >= 1:
                falls.append(peak - values[k])
    # The change within 30 ms, between frames 30 ms apart in the same voiced stretch.
    changes = []
    for run in voiced_runs(pitch):
        times = [t for t, _ in run]
        for j, (t, v) in enumerate(run):
            k = j + 6
            if k < len(run) and abs(times[k] - t - 0.03) < 0.003:
                changes.append(abs(run[k][1] - v))
    changes.sort()
    # Declination: the slope of the peaks of each 250 ms within a stretch between pauses.
    edges = [start] + [x for a, b in silences for x in (a, b)] + [end]
    slopes = []
    for a, b in zip(edges[0::2], edges[1::2]):
        if b - a < 1.0:
            continue
        peaks = []
        t = a
        while t < b:
            window = [v for s, v in pitch if t <= s < t + 0.25]
            if window:
                peaks.append((t + 0.125, max(window)))
            t += 0.25
        if len(peaks) >= 3:
            mt = statistics.mean(x for x, _ in peaks)
            mv = statistics.mean(y for _, y in peaks)
            slopes.append(sum((x - mt) * (y - mv) for x, y in peaks) / sum((x - mt) ** 2 for x, _ in peaks))
    # Final lowering: the last 400 ms of voicing before each sentence's end.
    finals = []
    for (b, _), (e, statement) in zip([(start, True)] + sentence_ends, sentence_ends):
        sentence = [(t, v) for t, v in pitch if b <= t <= e]
        if sentence and statement:
            last = sentence[-1][0]
            finals.append(statistics.mean(v for t, v in sentence if t >= last - 0.4)
                          - statistics.median(v for _, v in sentence))
    return {
        "seconds": speech,
        "excursions": excursions,
        "falls": falls,
        "changes": changes,
        "slopes": slopes,
        "finals": finals,
        "pauses": [b - a for a, b in silences],
        "syllables": count,
    }


def merged(results):
    out = {key: [] for key in ("falls", "changes", "slopes", "finals", "pauses")}
    out.update(seconds=0.0, excursions=0, syllables=0)
    for r in results:
        for key in out:
            out[key] = out[key] + r[key]
    out["changes"].sort()
    return out


def report(label, m):
    falls = m["falls"]
    print(f"{label}: excursions {m['excursions'] / m['seconds']:.2f}/s; "
          f"median fall {statistics.median(falls) if falls else 0:.1f} st "
          f"({100 * sum(f >= 8 for f in falls) / max(1, len(falls)):.0f}% of {len(falls)} >= 8 st); "
          f"p90 30 ms {m['changes'][int(len(m['changes']) * 0.9)] if m['changes'] else 0:.2f} st; "
          f"declination {statistics.median(m['slopes']) if m['slopes'] else float('nan'):.2f} st/s "
          f"({len(m['slopes'])} stretches); "
          f"final {statistics.mean(m['finals']) if m['finals'] else float('nan'):.1f} st; "
          f"{len(m['pauses'])} pauses ({', '.join(f'{p:.2f}' for p in m['pauses'])} s); "
          f"{m['syllables'] / m['seconds']:.2f} syl/s")


def sentence_ends(silences, end, text):
    """The ends of the sentences of a text, the pauses after 。？！ and the end, each
    with whether it ends a statement (a question need not end low)."""
    marks = [c for c in text if c in "，、；：。？！"]
    ends = []
    for (a, _), mark in zip(silences, marks):
        if mark in "。？！":
            ends.append((a, mark != "？"))
    return ends if ends and abs(ends[-1][0] - end) < 0.6 else ends + [(end, text.rstrip()[-1:] != "？")]


def news_track(tracker, exporter, work, label):
    """The news paragraph's pitch track as gnuplot data."""
    wav = work / f"news-{label}.wav"
    subprocess.run([str(exporter), "mbrola", "cn1", "0", "100", str(wav)], input=NEWS.encode(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dat = work / f"news-{label}.dat"
    dat.write_text(gnuplot_rows(tracker.track(wav)[0]))
    return dat


def option(name):
    return pathlib.Path(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else None


def main():
    plot, before = option("--plot"), option("--before")
    args = [a for i, a in enumerate(sys.argv[1:], 1) if not a.startswith("--") and not sys.argv[i - 1].startswith("--")]
    build, work = pathlib.Path(args[0]), pathlib.Path(args[1])
    real = pathlib.Path(args[2]) if len(args) > 2 else None
    work.mkdir(parents=True, exist_ok=True)
    tracker = Tracker(work)
    ours = []
    for label, text in TEXTS:
        wav = work / f"{label.replace(' ', '-')}.wav"
        subprocess.run([str(build / "vocarim-export"), "mbrola", "cn1", "0", "100", str(wav)], input=text.encode(),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pitch, silences, start, end = track(tracker, wav)
        m = measures(pitch, silences, start, end, syllables(text), sentence_ends(silences, end, text))
        report(f"cn1, {label}", m)
        ours.append(m)
    report("cn1, all three", merged(ours))
    if real and (real / "transcripts.tsv").is_file():
        results = []
        for line in (real / "transcripts.tsv").read_text().splitlines()[1:]:
            name, reference = line.split("\t")[:2]
            pitch, silences, start, end = track(tracker, real / name)
            results.append(measures(pitch, silences, start, end, syllables(reference), [(end, True)]))
        report(f"real speech ({len(results)} recordings)", merged(results))
    if plot:
        lines = [(news_track(tracker, build / "vocarim-export", work, "now"), "now")]
        if before:
            lines.insert(0, (news_track(tracker, before, work, "before"), "before"))
        plot.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["gnuplot", "-e",
                        f"set terminal png size 1200,{420 * len(lines)}; set output '{plot}'; "
                        f"set multiplot layout {len(lines)},1; set xlabel 'seconds'; set ylabel 'Hz'; "
                        f"set logscale y; set yrange [120:450]; set ytics (150, 200, 250, 300, 400); "
                        f"set xrange [0:20]; set grid; "
                        + "; ".join(f"set title 'Pitch of the news paragraph in cn1: {label}'; "
                                    f"plot '{dat}' using 1:2 with lines lw 2 notitle" for dat, label in lines)
                        + "; unset multiplot"], check=True)
        print(f"plot: {plot}")


if __name__ == "__main__":
    main()
