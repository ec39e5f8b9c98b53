#!/usr/bin/env python3
"""Side by side with a peer planetarium: Stellarium and `skymap desktop` on the same view, under
Xvfb, one after the other in turn (A B A B ...), each at 1, 4 and all of llvmpipe's rasteriser
threads (LP_NUM_THREADS). Frames are counted as they are presented, by Mesa's own counter
(GALLIUM_HUD=fps dumped to a file), the same for both programs.

The view: Beijing (39.9° N, 116.4° E), 2026-01-15 14:00 UTC, azimuth 157.83°, altitude 30.43°,
60° of sky from top to bottom (--span: another field, e.g. 2° for the eyepiece view with the deep
stars), a 1280×720 window, both uncapped. Stellarium shows its defaults
plus the constellation lines and names, in the perspective projection, with its interface hidden.

Prints a Markdown table; --json FILE also writes the figures for tools that compose reports.
Needs Xvfb and Stellarium (scripts/bootstrap --peer installs both).
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LAT, LON = 39.9, 116.4
UTC = "2026-01-15T14:00:00"
AZ, ALT, SPAN = 157.83, 30.43, 60.0
W, H = 1280, 720

STELLARIUM_SCRIPT = """
core.setObserverLocation({lon}, {lat}, 50, 0, "Beijing", "Earth");
core.setTimeRate(0);
core.setDate("{utc}", "utc");
core.setProjectionMode("ProjectionPerspective");
ConstellationMgr.setFlagLines(true);
ConstellationMgr.setFlagLabels(true);
core.setGuiVisible(false);
StelMovementMgr.zoomTo({span}, 0);
core.moveToAltAzi({alt}, {az}, 0);
core.output("ready");
"""


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{W}x{H}x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = os.read(r, 64).decode().strip()
    os.close(r)
    return proc, ":" + number


def stellarium_config(folder):
    with open("/usr/share/stellarium/data/default_cfg.ini", encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        key = line.split("=")[0].strip()
        # Windowed at the size of the other program; never throttled when the sky stands still.
        line = {"fullscreen": "fullscreen = false", "screen_w": f"screen_w = {W}", "screen_h": f"screen_h = {H}",
                "minimum_fps": "minimum_fps = 10000", "maximum_fps": "maximum_fps = 10000"}.get(key, line)
        out.append(line)
    path = os.path.join(folder, "config.ini")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return path


def run_one(cmd, env, seconds, ready, settle):
    """Runs `cmd` for `seconds`; returns (fps median after `settle` s, seconds to ready, peak MB)."""
    hud = tempfile.mkdtemp(prefix="peer-hud-")
    env = dict(env, GALLIUM_HUD="fps", GALLIUM_HUD_VISIBLE="false", GALLIUM_HUD_DUMP_DIR=hud, GALLIUM_HUD_PERIOD="0.25")
    t0 = time.monotonic()
    err = tempfile.TemporaryFile()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
    ready_at = None
    usage = None
    # Reaped here, not by Popen, so the resource usage of a program that ends early is kept too.
    while time.monotonic() - t0 < seconds:
        pid, status, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            usage = ru
            print(f"peer: {cmd[0]} ended after {time.monotonic() - t0:.1f} s (status {status})", file=sys.stderr)
            break
        if ready_at is None and ready(err):
            ready_at = time.monotonic() - t0
        time.sleep(0.01)
    if usage is None:
        os.killpg(proc.pid, signal.SIGTERM)
        _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    samples = []
    fps_file = os.path.join(hud, "fps")
    if os.path.exists(fps_file):
        with open(fps_file) as f:
            samples = [float(x) for x in f.read().split()]
    shutil.rmtree(hud, ignore_errors=True)
    # The dump holds one figure every 0.25 s from the first frame; the start and the script's
    # set-up are left out.
    steady = samples[int(settle / 0.25):]
    fps = statistics.median(steady) if steady else float("nan")
    return fps, ready_at, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--skymap", default="build/apps/skymap/skymap", help="the skymap binary")
    ap.add_argument("--runs", type=int, default=3, help="runs of each program at each thread count")
    ap.add_argument("--seconds", type=float, default=12, help="length of one run")
    ap.add_argument("--threads", default="1,4,all", help="rasteriser thread counts")
    ap.add_argument("--before", help="an earlier skymap binary, run in turn with the others (its own column)")
    ap.add_argument("--json", help="also write the figures here")
    ap.add_argument("--span", type=float, default=SPAN, help="degrees of sky from top to bottom (default 60)")
    a = ap.parse_args()
    for tool in ("Xvfb", "stellarium"):
        if not shutil.which(tool):
            sys.exit(f"peer: {tool} is missing; scripts/bootstrap --peer installs it")
    skymap = os.path.abspath(a.skymap)
    for binary in [a.skymap] + ([a.before] if a.before else []):
        if not os.access(binary, os.X_OK):
            sys.exit(f"peer: no skymap binary at {binary}")

    xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="peer-")
    try:
        script = os.path.join(work, "view.ssc")
        with open(script, "w", encoding="utf-8") as f:
            f.write(STELLARIUM_SCRIPT.format(lon=LON, lat=LAT, utc=UTC, span=a.span, alt=ALT, az=AZ))
        config = stellarium_config(work)
        user = os.path.join(work, "user")

        def clear_ready():
            # The ready mark of an earlier run must not count for this one.
            out = os.path.join(user, "output.txt")
            if os.path.exists(out):
                os.remove(out)

        def stellarium_ready(_err):
            out = os.path.join(user, "output.txt")
            return os.path.exists(out) and "ready" in open(out, encoding="utf-8", errors="replace").read()

        def skymap_ready(err):
            err.seek(0)
            return b"drag to look around" in err.read()

        def desktop(binary):
            return ([binary, "desktop", "--fps", "0", "--lat", str(LAT), "--lon", str(LON), "--time", UTC + "Z",
                     "--az", str(AZ), "--alt", str(ALT), "--span", str(a.span), "--width", str(W), "--height", str(H)],
                    skymap_ready, 2.0)

        programs = {"skymap": desktop(skymap)}
        if a.before:
            programs["before"] = desktop(os.path.abspath(a.before))
        # HOME too: Stellarium makes ~/.stellarium whatever --user-dir says.
        programs["Stellarium"] = (["env", f"HOME={work}", "stellarium", "--user-dir", user, "--config-file", config,
                                   "--startup-script", script], stellarium_ready, 4.0)
        cores = os.cpu_count() or 1
        results = {}
        for t in a.threads.split(","):
            n = cores if t == "all" else int(t)
            env = dict(os.environ, DISPLAY=display, LP_NUM_THREADS=str(n))
            rows = {name: [] for name in programs}
            for _ in range(a.runs):
                for name, (cmd, ready, settle) in programs.items():
                    clear_ready()
                    rows[name].append(run_one(cmd, env, a.seconds, ready, settle))
            results[t] = {"threads": n, **{name: rows[name] for name in programs}}
            print(f"peer: {t} threads done", file=sys.stderr)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    def med(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else float("nan")

    def spread(values):
        values = [v for v in values if v is not None]
        return (min(values), max(values)) if values else (float("nan"), float("nan"))

    names = list(programs)
    head = " | ".join("skymap before" if n == "before" else n for n in names)
    print(f"| {W}×{H}, same view ({a.span:g}° of sky), {a.runs} interleaved runs each | {head} | skymap / Stellarium |")
    print("|---|" + "---|" * (len(names) + 1))
    summary = {"runs": a.runs, "span": a.span, "programs": names, "rows": []}
    for t, r in results.items():
        n = r["threads"]
        label = f"frames per second, {'all ' + str(n) if t == 'all' else n} rasteriser thread{'s' if n > 1 else ''}"
        cells, row = [], {"what": label, "threads": t}
        for name in names:
            fps = [x[0] for x in r[name]]
            lo, hi = spread(fps)
            cells.append(f"{med(fps):.0f} ({lo:.0f}–{hi:.0f})")
            row[name] = [med(fps), lo, hi]
        print(f"| {label} | {' | '.join(cells)} | {row['skymap'][0] / row['Stellarium'][0]:.2f}× |")
        summary["rows"].append(row)
    ready = {name: med([x[1] for r in results.values() for x in r[name]]) for name in names}
    peak = {name: med([x[2] for r in results.values() for x in r[name]]) for name in names}
    print(f"| start to a ready sky | {' | '.join(f'{ready[n]:.2f} s' for n in names)} | "
          f"{ready['Stellarium'] / ready['skymap']:.1f}× quicker |")
    print(f"| peak memory | {' | '.join(f'{peak[n]:.0f} MB' for n in names)} | {peak['skymap'] / peak['Stellarium']:.2f}× |")
    summary.update({"ready_s": ready, "peak_mb": peak})
    if a.json:
        with open(a.json, "w", encoding="utf-8") as f:
            json.dump(summary, f, indent=1)


if __name__ == "__main__":
    main()
