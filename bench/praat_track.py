"""Pitch tracks of sound files by Praat, shared by the benchmarks that hear the voices."""
import pathlib
import subprocess

# Pitch every 5 ms between 75 and 600 Hz, and the stretches that Praat finds silent
# (30 dB under the loudest, 150 ms or longer) or sounding.
SCRIPT = """form Track
  sentence file
endform
s = Read from file: file$
p = To Pitch: 0.005, 75, 600
n = Get number of frames
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  if f <> undefined
    appendInfoLine: "f ", fixed$(t, 4), " ", fixed$(f, 2)
  endif
endfor
selectObject: s
g = To TextGrid (silences): 100, 0, -30, 0.15, 0.05, "silent", "sounding"
k = Get number of intervals: 1
for i to k
  label$ = Get label of interval: 1, i
  a = Get start time of interval: 1, i
  b = Get end time of interval: 1, i
  appendInfoLine: "i ", fixed$(a, 4), " ", fixed$(b, 4), " ", label$
endfor
"""


class Tracker:
    def __init__(self, work):
        self.script = pathlib.Path(work) / "track.praat"
        self.script.write_text(SCRIPT)

    def track(self, wav):
        """The voiced frames as (seconds, Hz), the silent stretches and the sounding
        ones as (start, end)."""
        out = subprocess.run(["praat", "--run", str(self.script), str(pathlib.Path(wav).resolve())], check=True,
                             capture_output=True, text=True).stdout
        pitch, silent, sounding = [], [], []
        for line in out.splitlines():
            part = line.split()
            if part and part[0] == "f":
                pitch.append((float(part[1]), float(part[2])))
            elif part and part[0] == "i":
                (silent if part[3] == "silent" else sounding).append((float(part[1]), float(part[2])))
        return pitch, silent, sounding


def gnuplot_rows(points, gap=0.03):
    """(seconds, value) points as gnuplot data, the line broken where they are more than
    `gap` apart (where the voice is silent or voiceless)."""
    rows, last = [], None
    for t, v in points:
        if last is not None and t - last > gap:
            rows.append("")
        rows.append(f"{t} {v}")
        last = t
    return "\n".join(rows) + "\n"


def voiced_runs(points, gap=0.03):
    """The points of a track in runs: points closer than `gap` s go together."""
    runs = []
    for t, v in points:
        if runs and t - runs[-1][-1][0] <= gap:
            runs[-1].append((t, v))
        else:
            runs.append([(t, v)])
    return runs
