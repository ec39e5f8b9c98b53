#!/usr/bin/env python3
"""Writes docs/performance.md from the benchmarks and the side-by-side run with Stellarium.

    bench/report.py [--build build] [--before OTHER_BUILD] [--reps 5] [--peer-runs 3]
    bench/report.py --eyepiece-only [--peer2-table FILE]   (only the eyepiece view's section)

--before names the build folder of an earlier revision (configured and built like this one); its
benchmarks and its `skymap desktop` run in turn with this build's, and the document shows both.
Every figure is a median with its spread (lowest–highest) over the repetitions.
"""
import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAME_MS = 1000.0 / 30.0
LAYERS = ["none", "stars", "milky_way", "figures", "grid", "nebulae", "bodies", "canvas"]
LAYER_NAMES = {"stars": "stars", "milky_way": "Milky Way", "figures": "constellation figures", "grid": "horizontal grid",
               "nebulae": "nebulae", "bodies": "Sun, Moon and planets", "canvas": "interface and labels"}


def bench(binary, filt, reps, threads=None):
    """{name: {"ms": [...], counters...}} from one Google Benchmark binary."""
    if not os.path.exists(binary):
        return {}
    env = dict(os.environ)
    if threads:
        env["LP_NUM_THREADS"] = str(threads)
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, f"--benchmark_filter={filt}", f"--benchmark_repetitions={reps}",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        try:
            data = json.load(open(out.name))
        except (json.JSONDecodeError, OSError):
            return {}
    result = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"].split("/min_time")[0].split("/iterations")[0].split("/real_time")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        r = result.setdefault(name, {"ms": [], "label": b.get("label", "")})
        r["ms"].append(b["real_time"] * scale)
        for k, v in b.items():
            if k in ("peak_MB", "frames_to_ready", "worst_ms", "tiles_read", "stars_shown", "deep_stars", "tiles"):
                r.setdefault(k, []).append(v)
    return result


def stat(values):
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def fmt(s, unit="ms", share=False):
    if not s:
        return "—"
    m, lo, hi = s
    if unit == "ms" and m < 0.1:
        return f"{m * 1000:.1f} µs ({lo * 1000:.1f}–{hi * 1000:.1f})" + (f", {m / FRAME_MS * 100:.2f} % of a frame" if share else "")
    digits = 2 if m < 10 else 1 if m < 100 else 0
    text = f"{m:.{digits}f} {unit} ({lo:.{digits}f}–{hi:.{digits}f})"
    if share:
        text += f", {m / FRAME_MS * 100:.1f} % of a frame" if m < FRAME_MS * 3 else f", {m / FRAME_MS:.0f} frames"
    return text


def measure(build, reps):
    b = lambda area, name: os.path.join(build, "bench", area, name)
    out = {}
    out["decode"] = bench(b("data", "bench_data"), "BM_LoadCSV", reps)
    out["sky"] = bench(b("sky", "bench_sky"), "BM_StarFieldSetup|BM_FrameLogic|BM_MilkyWayMap", reps)
    out["tracker"] = bench(b("labels", "bench_labels"), "BM_TrackerPassCatalogue", reps)
    out["frame_all"] = bench(b("sky", "bench_sky"), "BM_ModuleFrame", reps)
    out["frame_1"] = bench(b("sky", "bench_sky"), "BM_ModuleFrame", reps, threads=1)
    out["startup"] = bench(b("startup", "bench_startup"), "BM_StartToFirstFrame|BM_RenderCommand", 1)
    out["eyepiece_all"] = bench(b("eyepiece", "bench_eyepiece"), "BM_", reps)
    out["eyepiece_1"] = bench(b("eyepiece", "bench_eyepiece"), "BM_PanFrame|BM_StillFrame", reps, threads=1)
    return out


EYEPIECE_HEADING = "## The eyepiece view: the deep stars at 2° of sky"


def eyepiece_section(m, peer_table, peer60_table=None):
    """The deep star field's figures: its pass and reads, the frame standing and panning at 2°."""
    def g(group, name, key="ms"):
        return get(m, group, name, key)

    L = [EYEPIECE_HEADING + "\n"]
    L.append("`bench/eyepiece`: the Pleiades from Beijing on the same evening, 2° of sky from top to bottom (camera "
             "field 1.05°, limiting magnitude 10.5), 1280×720 headless. `PanFrame` moves the view east a field "
             "(2°) a second at 30 frames a second for 600 frames, reading the new tiles on the way; its worst "
             "frame is the slowest of the run.\n")
    if peer_table or peer60_table:
        L.append("Side by side with Stellarium (`bench/peer/peer.py`, as above) at the wide view and at 2° of sky "
                 "on the same centre, this build with its deep stars; Stellarium draws its own stars to 10.5 "
                 "as well.\n")
    for table in (peer60_table, peer_table):
        if table:
            L.append(table.strip() + "\n")
    L.append("| | catalogue stars alone (`--stars classic`) | with the deep stars |")
    L.append("|---|---|---|")
    for label, group, name in (("frame, standing, all rasteriser threads", "eyepiece_all", "BM_StillFrame/deep:"),
                               ("frame, standing, 1 rasteriser thread", "eyepiece_1", "BM_StillFrame/deep:"),
                               ("frame while panning, all rasteriser threads", "eyepiece_all", "BM_PanFrame/deep:"),
                               ("frame while panning, 1 rasteriser thread", "eyepiece_1", "BM_PanFrame/deep:")):
        L.append(f"| {label} | {fmt(g(group, name + '0'), 'ms', True)} | {fmt(g(group, name + '1'), 'ms', True)} |")
    for label, group in (("worst frame while panning, all rasteriser threads", "eyepiece_all"),
                         ("worst frame while panning, 1 rasteriser thread", "eyepiece_1")):
        L.append(f"| {label} | {fmt(g(group, 'BM_PanFrame/deep:0', 'worst_ms'))} | "
                 f"{fmt(g(group, 'BM_PanFrame/deep:1', 'worst_ms'))} |")
    tiles = g("eyepiece_all", "BM_PanFrame/deep:1", "tiles_read")
    stars = g("eyepiece_all", "BM_DeepFieldPass", "stars_shown")
    L.append(f"| the deep field's pass over the tiles in view (each frame; {stars[0]:.0f} stars shown) | — | "
             f"{fmt(g('eyepiece_all', 'BM_DeepFieldPass'), 'ms', True)} |" if stars else
             "| the deep field's pass over the tiles in view | — | — |")
    L.append(f"| every tile of the view read at once (a jump of the view) | — | "
             f"{fmt(g('eyepiece_all', 'BM_DeepViewRead'), 'ms', True)} |")
    if tiles:
        L.append(f"| tiles read while panning 600 frames (at most 12 a frame) | — | {tiles[0]:.0f} |")
    L.append("")
    L.append("At 6000× (`BM_JupiterFrame`, a 0.03° field on Jupiter: its true disc, the moons and their "
             "shadows) a frame costs " + fmt(g("eyepiece_all", "BM_JupiterFrame"), "ms", True) +
             "; a planet's disc (`BM_PlanetDisc`: its precise place, pole and phase) costs " +
             fmt(g("eyepiece_all", "BM_PlanetDisc"), "ms") + " and is worked out again once a minute of "
             "sky time, not every frame.\n")
    return L


def get(m, group, name, key="ms"):
    r = m.get(group, {}).get(name)
    return stat(r.get(key, [])) if r else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--before")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--peer-runs", type=int, default=3)
    ap.add_argument("--no-peer", action="store_true", help="leave the side-by-side run out")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    ap.add_argument("--eyepiece-only", action="store_true",
                    help="measure the eyepiece view alone and rewrite only its section of the document")
    ap.add_argument("--peer2-table", help="with --eyepiece-only: a table of bench/peer/peer.py --span 2 already run")
    ap.add_argument("--peer60-table", help="with --eyepiece-only: a table of bench/peer/peer.py at 60° already run")
    a = ap.parse_args()
    if a.eyepiece_only:
        return eyepiece_only(a)

    builds = {"after": a.build}
    if a.before:
        builds["before"] = a.before
    figures = {}
    # Interleaved: each repetition block of every build in turn, so drift hits both alike.
    for name, build in builds.items():
        print(f"report: benchmarks of {name} ({build})", file=sys.stderr)
        figures[name] = measure(build, a.reps)

    peer, peer2 = None, None
    if not a.no_peer:
        print("report: side by side with Stellarium", file=sys.stderr)
        with tempfile.NamedTemporaryFile(suffix=".json") as j:
            cmd = [sys.executable, os.path.join(ROOT, "bench", "peer", "peer.py"), "--runs", str(a.peer_runs),
                   "--skymap", os.path.join(a.build, "apps", "skymap", "skymap"), "--json", j.name]
            if a.before:
                cmd += ["--before", os.path.join(a.before, "apps", "skymap", "skymap")]
            table = subprocess.run(cmd, stdout=subprocess.PIPE, text=True, check=False).stdout
            try:
                peer = (table, json.load(open(j.name)))
            except (json.JSONDecodeError, OSError):
                peer = (table, None)
        # The eyepiece view: the same centre at 2° of sky, where both draw their stars to 10.5.
        cmd = [sys.executable, os.path.join(ROOT, "bench", "peer", "peer.py"), "--runs", str(a.peer_runs),
               "--skymap", os.path.join(a.build, "apps", "skymap", "skymap"), "--span", "2", "--threads", "1,all"]
        peer2 = subprocess.run(cmd, stdout=subprocess.PIPE, text=True, check=False).stdout

    cpu = "?"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem = next((int(l.split()[1]) // 1024 // 1024 for l in open("/proc/meminfo") if l.startswith("MemTotal")), 0)
    renderer = next((r["label"] for r in figures["after"]["startup"].values() if r.get("label")), "llvmpipe")
    cols = [n for n in ("before", "after") if n in figures]

    rows = [
        ("bundle decode (the committed catalogue)", "decode", "BM_LoadCSV", "ms"),
        ("star-field setup", "sky", "BM_StarFieldSetup", "ms"),
        ("Milky Way map from the outline", "sky", "BM_MilkyWayMap", "ms"),
        ("Milky Way map from the build's picture (what start-up does)", "sky", "BM_MilkyWayMapLoaded", "ms"),
        ("in-view tracker pass over the catalogue", "tracker", "BM_TrackerPassCatalogue", "ms"),
        ("frame logic (one module frame, nothing drawn)", "sky", "BM_FrameLogic", "ms"),
        ("frame render 1280×720 headless, all rasteriser threads", "frame_all", "BM_ModuleFrame/hide:0", "ms"),
        ("frame render 1280×720 headless, 1 rasteriser thread", "frame_1", "BM_ModuleFrame/hide:0", "ms"),
        ("start-up to the first rendered frame (in process)", "startup", "BM_StartToFirstFrame", "ms"),
        ("`skymap render` from start to the written picture", "startup", "BM_RenderCommand", "ms"),
    ]
    L = []
    L.append("# Performance\n")
    L.append("How fast skymap starts, how much it costs a frame and how much memory it takes, measured on the "
             "software rasteriser, where every pixel costs CPU time as it costs a phone's GPU battery. "
             f"Generated by `bench/report.py` on {datetime.date.today().isoformat()}; run it again to refresh every "
             "figure (it takes about a quarter of an hour).\n")
    L.append(f"- Machine: {cpu}, {os.cpu_count()} logical processors, {mem} GiB, {platform.system()} {platform.release()}")
    L.append(f"- Renderer: {renderer}, headless through EGL (benchmarks) and in an Xvfb window (side by side)")
    L.append("- The view: Beijing (39.9° N, 116.4° E), 2026-01-15 14:00 UTC, azimuth 157.83°, altitude 30.43°, "
             "60° of sky from top to bottom (camera field 31.6°), 1280×720, the horizontal grid on in the benchmarks")
    L.append(f"- Each figure: median (lowest–highest) of {a.reps} repetitions; a share is of the 33 ms frame "
             "(the module's 30 frames a second)\n")
    if peer:
        L.append("## Side by side with Stellarium\n")
        L.append("`bench/peer/peer.py`: Stellarium 0.22 (Debian) with its defaults plus the constellation lines and "
                 "names, in the perspective projection, and `skymap desktop --fps 0` on the same view and window "
                 "size under Xvfb, run in turn, frames counted as presented by Mesa's own counter "
                 "(`GALLIUM_HUD=fps`), the same for both. \"start to a ready sky\" is from the start of the "
                 "process to the sky on screen and ready (skymap: the display's first hint; Stellarium: its "
                 "start-up script running); peak memory is the process's resident peak.\n")
        L.append(peer[0].strip() + "\n")
    L.append("## Where the time goes\n")
    L.append("| | " + " | ".join(cols) + " |")
    L.append("|---|" + "---|" * len(cols))
    for label, group, name, unit in rows:
        L.append(f"| {label} | " + " | ".join(fmt(get(figures[c], group, name), unit, True) for c in cols) + " |")
    L.append("| peak memory of `skymap render` | " + " | ".join(
        fmt(get(figures[c], "startup", "BM_RenderCommand", "peak_MB"), "MB") for c in cols) + " |")
    L.append("")
    L.append("## The frame, layer by layer\n")
    L.append("`BM_ModuleFrame/hide:N` draws the whole frame with one layer switched off; the layer's cost is the "
             "difference to the full frame (noise makes small ones read a little below zero).\n")
    L.append("| layer | " + " | ".join(f"{c}, 1 thread | {c}, all threads" for c in cols) + " |")
    L.append("|---|" + "---|" * (2 * len(cols)))
    for i, layer in enumerate(LAYERS):
        if layer == "none":
            continue
        cells = []
        for c in cols:
            for g in ("frame_1", "frame_all"):
                full, without = get(figures[c], g, "BM_ModuleFrame/hide:0"), get(figures[c], g, f"BM_ModuleFrame/hide:{i}")
                cells.append(f"{full[0] - without[0]:.1f} ms" if full and without else "—")
        L.append(f"| {LAYER_NAMES[layer]} | " + " | ".join(cells) + " |")
    L.append("")
    L += eyepiece_section(figures["after"], peer2)
    L.append("## What changed and why it pays\n")
    L.append(open(os.path.join(ROOT, "bench", "report_notes.md"), encoding="utf-8").read().strip() + "\n")
    # The browser's figures come from web/test/measure.js; they are kept as they stand.
    if os.path.exists(a.out):
        old = open(a.out, encoding="utf-8").read()
        begin, end = old.find("<!-- web figures:"), old.find("<!-- end of web figures -->")
        if 0 <= begin < end:
            L.append(old[begin:end + len("<!-- end of web figures -->")] + "\n")
    with open(a.out, "w", encoding="utf-8") as f:
        f.write("\n".join(L))
    print(f"report: wrote {os.path.relpath(a.out, ROOT)}", file=sys.stderr)


def eyepiece_only(a):
    b = lambda name: os.path.join(a.build, "bench", "eyepiece", name)
    m = {"eyepiece_all": bench(b("bench_eyepiece"), "BM_", a.reps),
         "eyepiece_1": bench(b("bench_eyepiece"), "BM_PanFrame|BM_StillFrame", a.reps, threads=1)}
    table = open(a.peer2_table, encoding="utf-8").read() if a.peer2_table else None
    if table is None and not a.no_peer:
        cmd = [sys.executable, os.path.join(ROOT, "bench", "peer", "peer.py"), "--runs", str(a.peer_runs),
               "--skymap", os.path.join(a.build, "apps", "skymap", "skymap"), "--span", "2", "--threads", "1,all"]
        table = subprocess.run(cmd, stdout=subprocess.PIPE, text=True, check=False).stdout
    table60 = open(a.peer60_table, encoding="utf-8").read() if a.peer60_table else None
    section = "\n".join(eyepiece_section(m, table, table60))
    doc = open(a.out, encoding="utf-8").read()
    start = doc.find(EYEPIECE_HEADING)
    if start < 0:
        start = end = doc.find("## What changed and why it pays")
    else:
        end = doc.find("\n## ", start + 1) + 1
    doc = doc[:start] + section + "\n" + doc[end:]
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(doc)
    print(f"report: wrote the eyepiece section of {os.path.relpath(a.out, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
