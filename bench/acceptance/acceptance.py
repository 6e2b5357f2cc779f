#!/usr/bin/python3
"""Acceptance of the whole live-measurement chain against the device simulator.

For every scenario, protocol and seed: tavrin-devsim serves a simulated patient on a
pseudo-terminal, tavrin-measure runs one measurement through it (Auto stop, the patient's
age given) and writes the renormalised signal file, and tavrin-analyze packs that file as a
stored record, decodes it and analyses it. The final pressures (maxk, mink) are compared
with the simulator's truth log.

Printed: one Markdown row per scenario x protocol with the share of analysis code 0 and
the mean and standard deviation of (measured - true) for SBP and DBP, judged against the
usual validation limits (code 0 in at least 95 %, |mean| <= 5 mmHg, SD <= 8 mmHg).

Usage: /usr/bin/python3 bench/acceptance/acceptance.py [--bin build/test/bin] [options]
Exit status: 0 when every row meets the limits, 1 when one does not, 2 on a usage error
or when a program is missing. Standard library only.
"""

import argparse
import csv
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The patient's age in whole years, as the workstation would hand it to the measurement.
AGES = {"normal": 45, "hypertensive": 60, "hypotensive": 30, "child": 8, "ectopic": 55,
        "infant": 0, "af": 65, "weak-pulse": 70, "motion": 40}
DEVTYPE = {"classic": "0", "calibrated": "1"}

GOAL_CODE0_SHARE = 0.95
GOAL_MEAN = 5.0
GOAL_SD = 8.0


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--bin", default=os.path.join(ROOT, "build", "test", "bin"),
                   help="folder holding tavrin-devsim, tavrin-measure, tavrin-analyze")
    p.add_argument("--scenarios", default="normal,hypertensive,hypotensive,child,ectopic")
    p.add_argument("--protocols", default="classic,calibrated")
    p.add_argument("--seeds", type=int, default=20, help="seeds per scenario and protocol")
    p.add_argument("--first-seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=2, help="measurements at a time")
    # Scale 5 gave the same calibrated recordings as real time for the seeds checked; far
    # faster runs move the workstation's wall-clock commands to other device samples.
    p.add_argument("--time-scale", type=float, default=5.0)
    p.add_argument("--keep", help="keep every signal file, truth log and a runs.csv here")
    p.add_argument("--timeout", type=int, default=300, help="seconds per measurement")
    args = p.parse_args()
    args.scenarios = [s for s in args.scenarios.split(",") if s]
    args.protocols = [s for s in args.protocols.split(",") if s]
    for s in args.scenarios:
        if s not in AGES:
            p.error("no patient age known for scenario " + s)
    for s in args.protocols:
        if s not in DEVTYPE:
            p.error("protocol must be classic or calibrated, not " + s)
    if args.seeds < 1 or args.jobs < 1:
        p.error("--seeds and --jobs must be at least 1")
    return args


def wait_for(path, process, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def last_json_line(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = [l for l in f.read().splitlines() if l.strip()]
    except OSError:
        return None
    return json.loads(lines[-1]) if lines else None


def measure_one(args, folder, scenario, protocol, seed):
    """One simulated patient through the chain; returns a row of plain values."""
    tag = "%s-%s-%d" % (scenario, protocol, seed)
    link = os.path.join(folder, tag + ".pty")
    sga = os.path.join(folder, tag + ".sga")
    truth_path = os.path.join(folder, tag + ".truth.jsonl")
    age = str(AGES[scenario])
    row = {"scenario": scenario, "protocol": protocol, "seed": seed, "age": age,
           "result": None, "samples": None, "code": None, "sbp": None, "dbp": None, "hr": None,
           "true_sbp": None, "true_dbp": None, "true_hr": None, "note": ""}
    sim = subprocess.Popen(
        [os.path.join(args.bin, "tavrin-devsim"), "--pty", link, "--protocol", protocol,
         "--scenario", scenario, "--seed", str(seed), "--time-scale", str(args.time_scale),
         "--truth", truth_path],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(link, sim, 10):
            row["note"] = "simulator did not start"
            return row
        try:
            run = subprocess.run(
                [os.path.join(args.bin, "tavrin-measure"), "--port", link, "--devtype", DEVTYPE[protocol],
                 "--stop", "auto", "--age", age, "--out", sga, "--timeout", str(args.timeout)],
                capture_output=True, text=True, timeout=args.timeout + 30)
        except subprocess.TimeoutExpired:
            row["note"] = "tavrin-measure did not end"
            return row
    finally:
        # The truth line is written when the device ends its measurement, before this.
        stop(sim)
    try:
        measured = json.loads(run.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        row["note"] = "tavrin-measure printed no result"
        return row
    row["result"] = measured.get("result")
    row["samples"] = measured.get("samples")
    truth = last_json_line(truth_path)
    if truth:
        row["true_sbp"], row["true_dbp"], row["true_hr"] = truth["sbp"], truth["dbp"], truth["hr"]
    else:
        row["note"] = "no truth line"
    if row["result"] != 0:
        return row
    analysed = subprocess.run([os.path.join(args.bin, "tavrin-analyze"), sga, "--age", age],
                              capture_output=True, text=True, timeout=120)
    try:
        values = json.loads(analysed.stdout)
    except ValueError:
        row["note"] = "tavrin-analyze printed no result"
        return row
    row["code"] = values.get("code")
    row["sbp"], row["dbp"], row["hr"] = values.get("maxk"), values.get("mink"), values.get("m_p")
    if not args.keep:
        os.remove(sga)
    return row


def mean_sd(values):
    if not values:
        return None, None
    m = sum(values) / len(values)
    if len(values) < 2:
        return m, None
    return m, math.sqrt(sum((v - m) ** 2 for v in values) / (len(values) - 1))


def fmt(v, digits=1):
    return "–" if v is None else ("%.*f" % (digits, v))


def summarise(rows, scenarios, protocols):
    """Markdown table and whether every row meets the limits."""
    lines = ["| scenario | protocol | runs | code 0 | SBP mean | SBP SD | DBP mean | DBP SD | HR mean | goals |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    all_met = True
    for scenario in scenarios:
        for protocol in protocols:
            group = [r for r in rows if r["scenario"] == scenario and r["protocol"] == protocol]
            good = [r for r in group if r["code"] == 0 and r["true_sbp"] is not None]
            share = len(good) / len(group) if group else 0.0
            sbp_m, sbp_sd = mean_sd([r["sbp"] - r["true_sbp"] for r in good])
            dbp_m, dbp_sd = mean_sd([r["dbp"] - r["true_dbp"] for r in good])
            hr_m, _ = mean_sd([r["hr"] - r["true_hr"] for r in good])
            missed = []
            if share < GOAL_CODE0_SHARE:
                missed.append("code 0")
            for name, m, sd in (("SBP", sbp_m, sbp_sd), ("DBP", dbp_m, dbp_sd)):
                if m is None or abs(m) > GOAL_MEAN:
                    missed.append(name + " mean")
                if sd is None or sd > GOAL_SD:
                    missed.append(name + " SD")
            all_met = all_met and not missed
            lines.append("| %s | %s | %d | %.0f %% | %s | %s | %s | %s | %s | %s |" % (
                scenario, protocol, len(group), 100.0 * share, fmt(sbp_m), fmt(sbp_sd),
                fmt(dbp_m), fmt(dbp_sd), fmt(hr_m), "met" if not missed else "missed: " + ", ".join(missed)))
    return "\n".join(lines), all_met


def main():
    args = parse_args()
    for tool in ("tavrin-devsim", "tavrin-measure", "tavrin-analyze"):
        if not os.access(os.path.join(args.bin, tool), os.X_OK):
            print("acceptance: %s not found in %s (build it first)" % (tool, args.bin), file=sys.stderr)
            return 2
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        folder_context = None
        folder = args.keep
    else:
        folder_context = tempfile.TemporaryDirectory(prefix="tavrin-acceptance-")
        folder = folder_context.name

    cases = [(s, p, args.first_seed + k) for s in args.scenarios for p in args.protocols for k in range(args.seeds)]
    done = [0]
    lock = threading.Lock()
    started = time.monotonic()

    def run(case):
        row = measure_one(args, folder, *case)
        with lock:
            done[0] += 1
            print("[%d/%d] %s %s seed %d: result %s code %s SBP %s/%s DBP %s/%s %s" % (
                done[0], len(cases), row["scenario"], row["protocol"], row["seed"], row["result"], row["code"],
                row["sbp"], row["true_sbp"], row["dbp"], row["true_dbp"], row["note"]), file=sys.stderr, flush=True)
        return row

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        rows = list(pool.map(run, cases))

    if args.keep:
        with open(os.path.join(folder, "runs.csv"), "w", newline="", encoding="utf-8") as f:
            w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
            w.writeheader()
            w.writerows(rows)
    table, all_met = summarise(rows, args.scenarios, args.protocols)
    print(table)
    print("\n%d measurements, seeds %d..%d, time scale %g, %d at a time, %.0f s" % (
        len(rows), args.first_seed, args.first_seed + args.seeds - 1, args.time_scale, args.jobs,
        time.monotonic() - started))
    if folder_context:
        folder_context.cleanup()
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
