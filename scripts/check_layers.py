#!/usr/bin/env python3
"""Checks that the libraries depend on each other one way only.

    scripts/check_layers.py [--mermaid]

Draws the target graph with `cmake --graphviz` (a configure of its own in a
temporary folder, no build) and fails when
  - a library links one of its own layer or a layer above it,
  - a policy library (core, platform, playthrough, playlist) reaches Qt Widgets
    or GStreamer, directly or through another library,
  - a source file includes a header of a folder whose library its own does
    not link,
  - a file other than the engine's GStreamer files includes GStreamer,
    or a header of theirs that does.
--mermaid prints the graph of the libraries for docs/architecture.md.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Each library's layer: a library links only libraries of lower layers.
LAYERS = {
    "dorvella_core": 0,
    "dorvella_platform": 1,
    "dorvella_midi": 1,
    "dorvella_controls": 2,
    "dorvella_playthrough": 2,
    "dorvella_playlist": 2,
    "dorvella_browser": 3,
    "dorvella_help": 3,
    "dorvella_player": 3,
    "dorvella_mpris": 4,
    "dorvella_app": 5,
    "dorvella": 6,
}
# The policies: decisions only, testable without a window or a media framework.
POLICIES = {"dorvella_core", "dorvella_platform", "dorvella_playthrough", "dorvella_playlist"}
FORBIDDEN_FOR_POLICIES = {"Qt6::Widgets", "Qt6::Gui", "PkgConfig::GST"}
# Source folders and the library each one builds.
FOLDERS = {
    "core": "dorvella_core",
    "platform": "dorvella_platform",
    "controls": "dorvella_controls",
    "playthrough": "dorvella_playthrough",
    "player": "dorvella_player",
    "player/midi": "dorvella_midi",
    "mpris": "dorvella_mpris",
    "playlist": "dorvella_playlist",
    "browser": "dorvella_browser",
    "help": "dorvella_help",
    "app": "dorvella_app",
}
# The engine's files that talk to GStreamer; the state machine and the rest
# of the program see it through plain headers.
ENGINE_DIR = "src/player/"
GST_FILES = {ENGINE_DIR + name for name in (
    "gst_pipeline.cpp", "gst_handles.h", "sink_bins.h", "sink_bins.cpp", "media_framework.cpp",
    "wait_evidence.h", "wait_evidence.cpp", "midi/midi_parser_element.cpp")}
GST_HEADERS = {f for f in GST_FILES if f.endswith(".h")}
EDGE = re.compile(r"//\s*(\S+)\s*->\s*(\S+)\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def graph():
    with tempfile.TemporaryDirectory() as tmp:
        dot = pathlib.Path(tmp) / "targets.dot"
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(pathlib.Path(tmp) / "build"), "-G", "Ninja",
             "-DDORVELLA_TESTS=OFF", "-DDORVELLA_BENCH=OFF", f"--graphviz={dot}"],
            check=True, stdout=subprocess.DEVNULL)
        edges = {}
        for line in dot.read_text().splitlines():
            m = EDGE.search(line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
        return edges


def reach(edges, start):
    seen, todo = set(), [start]
    while todo:
        for nxt in edges.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def folder_of(path):
    rel = path.relative_to(ROOT / "src").parent.as_posix()
    return rel if rel in FOLDERS else None


def main():
    edges = graph()
    ours = {t for t in edges if t.startswith("dorvella")} | {
        d for ds in edges.values() for d in ds if d.startswith("dorvella")}
    ours -= {"dorvella_flags", "dorvella_help_pdf", "dorvella_make_help_pdf"}
    faults = [f"{t}: not in the layer table of {sys.argv[0]}" for t in sorted(ours - LAYERS.keys())]

    for source in sorted(ours & LAYERS.keys()):
        for target in sorted(edges.get(source, ())):
            if target in LAYERS and LAYERS[target] >= LAYERS[source]:
                faults.append(f"{source} -> {target}: links its own layer or one above")
        if source in POLICIES:
            for bad in sorted(reach(edges, source) & FORBIDDEN_FOR_POLICIES):
                faults.append(f"{source} reaches {bad}: a policy library must not")

    folders = sorted(FOLDERS, key=len, reverse=True)
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        home = folder_of(path)
        if home is None:
            continue
        library = FOLDERS[home]
        allowed = reach(edges, library) | {library}
        rel = path.relative_to(ROOT).as_posix()
        for line in path.read_text(errors="replace").splitlines():
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            if header.startswith("gst/") and rel not in GST_FILES:
                faults.append(f"{rel}: includes {header}; only {sorted(GST_FILES)} include GStreamer")
            beside = (path.parent / header).relative_to(ROOT).as_posix()
            if ({"src/" + header, beside} & GST_HEADERS) and rel not in GST_FILES:
                faults.append(f"{rel}: includes {header}, which brings GStreamer in")
            for folder in folders:
                if header.startswith(folder + "/") and "/" not in header[len(folder) + 1:]:
                    if FOLDERS[folder] not in allowed:
                        faults.append(f"{rel}: includes {header}, but {library} does not link "
                                      f"{FOLDERS[folder]}")
                    break

    if "--mermaid" in sys.argv:
        print("```mermaid\nflowchart TD")
        for source in sorted(ours & LAYERS.keys(), key=lambda t: (LAYERS[t], t)):
            for target in sorted(edges.get(source, ()), key=lambda t: (LAYERS.get(t, 9), t)):
                if target in LAYERS:
                    print(f"    {source} --> {target}")
        print("```")

    for fault in faults:
        print("check_layers:", fault, file=sys.stderr)
    if faults:
        return 1
    print(f"check_layers: {len(ours & LAYERS.keys())} libraries, every dependency points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
