#!/usr/bin/env python3
"""Checks how the folders of speech/ depend on each other.

Every include of a header in another folder must be a dependency that the folder's
CMakeLists.txt links, the folders must form no cycle, and the two halves of the
program stay apart: synthesis and dictation know nothing of each other, and
dictation knows nothing of training (it is given the wizard by its owner).
"""
import pathlib
import re
import sys

speech = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent) / "speech"
folders = sorted(p.name for p in speech.iterdir() if p.is_dir())
include = re.compile(r'#include\s+"speech/([a-z]+)/')
link = re.compile(r"vocarim_([a-z]+)")

uses = {}      # folder -> folders whose headers it includes, with a file that does
links = {}     # folder -> folders its library links
for folder in folders:
    uses[folder] = {}
    for source in sorted((speech / folder).iterdir()):
        if source.suffix in (".h", ".cpp"):
            for other in include.findall(source.read_text(encoding="utf-8")):
                if other != folder:
                    uses[folder].setdefault(other, source.name)
    cmake = (speech / folder / "CMakeLists.txt").read_text(encoding="utf-8")
    links[folder] = set(link.findall(cmake)) - {folder}

faults = []
for folder in folders:
    for other, source in uses[folder].items():
        if other not in folders:
            faults.append(f"{folder}/{source} includes a header of speech/{other}/, which does not exist")
        elif other not in links[folder]:
            faults.append(f"{folder}/{source} includes speech/{other}/ but {folder}/CMakeLists.txt does not link vocarim_{other}")

for a, b in (("synthesis", "dictation"), ("dictation", "synthesis"), ("dictation", "training")):
    if b in uses.get(a, {}) or b in links.get(a, set()):
        faults.append(f"{a} depends on {b}")

# A cycle through the includes or the links.
graph = {f: set(uses[f]) | links[f] for f in folders}
state = {}
def visit(node, path):
    state[node] = "open"
    for nxt in sorted(graph.get(node, ())):
        if state.get(nxt) == "open":
            faults.append("cycle: " + " -> ".join(path[path.index(nxt):] + [nxt]))
        elif nxt not in state:
            visit(nxt, path + [nxt])
    state[node] = "done"
for f in folders:
    if f not in state:
        visit(f, [f])

for fault in faults:
    print(fault)
print(f"{len(folders)} folders of speech/: " + ("no fault" if not faults else f"{len(faults)} faults"))
sys.exit(1 if faults else 0)
