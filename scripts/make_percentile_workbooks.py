#!/usr/bin/python3
"""Builds the pediatric workbooks of the factory normative sets.

  <set>_percentiles.xls  the table the program reads (first sheet, fixed cells)
  <set>_normatives.xls   the same reference values as a plain table for people

Input: data/reference/pediatric/bp_percentiles.csv (blood-pressure percentiles by
age, sex and height percentile, 2004 tables) and height_percentiles.csv (heights of
those height percentiles, CDC 2000). See data/README.md for the choices.

Usage: /usr/bin/python3 scripts/make_percentile_workbooks.py [--fixture OUT.xls]
Without arguments it rewrites the factory workbooks under data/factory/system/minmax.
With --fixture it writes the small workbook of round numbers the tests use.
Needs python3-xlwt (Debian). Run it with /usr/bin/python3.
"""

import csv
import os
import sys

import xlwt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(ROOT, "data", "reference", "pediatric")
MINMAX = os.path.join(ROOT, "data", "factory", "system", "minmax")
FACTORY_SETS = ["В покое"]

HEIGHT_PERCENTILES = [5, 10, 25, 50, 75, 90, 95]

# Cells (row, column), counted from 0 as the program's reader counts them.
FIRST_AGE = (1, 6)
LAST_AGE = (1, 1)
CLASS_TEXT_ROW, CLASS_TEXT_COL = 6, 1
FURTHER_TEXT_ROW, FURTHER_TEXT_COL = 6, 11
BLOCK_ROW = 19
BLOCK_GAP = 10
SYS_FIRST_COL, SYS_COL = 2, 3
DIA_FIRST_COL, DIA_COL = 11, 12
HEIGHT_COL = 21

CLASS_TEXTS = [
    "BP below the 10th percentile for age, sex and height",
    "BP below the 90th percentile (normal)",
    "BP from the 90th to the 95th percentile or from 120/80 mmHg (high normal)",
    "BP from the 95th to the 99th percentile + 5 mmHg (hypertension stage 1)",
    "BP above the 99th percentile + 5 mmHg (hypertension stage 2)",
]
FURTHER_TEXTS = [
    "Blood pressure percentiles for children by age, sex and height",
    "Limits: percentiles of the 2004 Fourth Report on high blood pressure in children "
    "and adolescents; height groups: CDC 2000 growth charts",
]


def read_csv(name):
    with open(os.path.join(REFERENCE, name), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def factory_tables():
    """tables[sex][age] = (heightLimits[7], sys[7][4], dia[7][4]); sex 1 male, 0 female."""
    heights = {}
    for r in read_csv("height_percentiles.csv"):
        sex = 1 if r["sex"] == "male" else 0
        heights[(sex, int(r["age_years"]))] = [float(r["height_cm_p%d" % p]) for p in HEIGHT_PERCENTILES]
    bp = {}
    for r in read_csv("bp_percentiles.csv"):
        if r["source"] != "nhbpep2004":
            continue
        sex = 1 if r["sex"] == "male" else 0
        key = (sex, int(r["age_years"]))
        bp.setdefault(key, {})[int(r["height_percentile"])] = r
    tables = {0: {}, 1: {}}
    for (sex, age), rows in sorted(bp.items()):
        h = heights[(sex, age)]
        # Upper bound of each height group: halfway to the next column's height, so a
        # child is judged by the column whose height is nearest; the last limit is the
        # 95th percentile height (groups never go beyond the seventh column).
        limits = [round((h[i] + h[i + 1]) / 2, 1) for i in range(6)] + [h[6]]
        mid = rows[50]
        # One lower limit per age: the 10th percentile estimated from the median and
        # the 90th percentile of the middle height column (normal distribution,
        # symmetric about the median).
        sys0 = 2 * int(mid["sbp_p50"]) - int(mid["sbp_p90"])
        dia0 = 2 * int(mid["dbp_p50"]) - int(mid["dbp_p90"])
        sys_limits, dia_limits = [], []
        for p in HEIGHT_PERCENTILES:
            r = rows[p]
            sys_limits.append([sys0, int(r["sbp_p90"]), int(r["sbp_p95"]), int(r["sbp_p99"])])
            dia_limits.append([dia0, int(r["dbp_p90"]), int(r["dbp_p95"]), int(r["dbp_p99"])])
        tables[sex][age] = (limits, sys_limits, dia_limits)
    return tables


def fixture_tables():
    """Round numbers that make every cell's place visible in a test: the age adds
    10 per year, the other sex 50, the height group 1 per column."""
    tables = {0: {}, 1: {}}
    for sex in (0, 1):
        for age in (5, 6, 7):
            off = 10 * (age - 5) + (0 if sex == 1 else 50)
            limits = [100 + 5 * h + off for h in range(7)]
            sys_limits = [[80 + off, 100 + h + off, 105 + h + off, 110 + h + off] for h in range(7)]
            dia_limits = [[40 + off, 60 + h + off, 65 + h + off, 70 + h + off] for h in range(7)]
            tables[sex][age] = (limits, sys_limits, dia_limits)
    return tables


def write_percentiles(path, tables, class_texts, further_texts):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Percentiles")
    ages = sorted(tables[1])
    a0, a1 = ages[0], ages[-1]
    assert ages == list(range(a0, a1 + 1)) and sorted(tables[0]) == ages
    sheet.write(0, 0, "Pediatric blood pressure percentiles")
    sheet.write(1, 0, "Last age")
    sheet.write(*LAST_AGE, a1)
    sheet.write(1, 5, "First age")
    sheet.write(*FIRST_AGE, a0)
    sheet.write(5, 1, "Class texts")
    for i, t in enumerate(class_texts):
        sheet.write(CLASS_TEXT_ROW + i, CLASS_TEXT_COL, t)
    for i, t in enumerate(further_texts):
        sheet.write(FURTHER_TEXT_ROW + i, FURTHER_TEXT_COL, t)
    n = a1 - a0 + 1
    for sex, start in ((1, BLOCK_ROW), (0, BLOCK_ROW + 3 * n + BLOCK_GAP)):
        sheet.write(start - 2, 0, "Boys" if sex == 1 else "Girls")
        sheet.write(start - 2, SYS_FIRST_COL, "Systolic: lower limit, 90th, 95th, 99th percentile by height group")
        sheet.write(start - 2, DIA_FIRST_COL, "Diastolic: lower limit, 90th, 95th, 99th percentile by height group")
        sheet.write(start - 2, HEIGHT_COL, "Height group upper limits, cm")
        for h, p in enumerate(HEIGHT_PERCENTILES):
            sheet.write(start - 1, SYS_COL + h, "h%d" % p)
            sheet.write(start - 1, DIA_COL + h, "h%d" % p)
            sheet.write(start - 1, HEIGHT_COL + h, "h%d" % p)
        for a in range(n):
            age = a0 + a
            base = start + 3 * a
            limits, sys_limits, dia_limits = tables[sex][age]
            sheet.write(base, 0, "%d y" % age)
            for k, label in enumerate(("p90", "p95", "p99")):
                sheet.write(base + k, 1, label)
                sheet.write(base + k, 10, label)
            sheet.write(base, SYS_FIRST_COL, sys_limits[0][0])
            sheet.write(base, DIA_FIRST_COL, dia_limits[0][0])
            for h in range(7):
                for k in range(1, 4):
                    sheet.write(base + k - 1, SYS_COL + h, sys_limits[h][k])
                    sheet.write(base + k - 1, DIA_COL + h, dia_limits[h][k])
                sheet.write(base, HEIGHT_COL + h, limits[h])
    book.save(path)


def write_normatives(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Normatives")
    heights = {(r["sex"], r["age_years"]): r for r in read_csv("height_percentiles.csv")}
    head = ["Sex", "Age, years", "Height percentile", "Height, cm",
            "SBP 50th", "SBP 90th", "SBP 95th", "SBP 99th",
            "DBP 50th", "DBP 90th", "DBP 95th", "DBP 99th"]
    sheet.write(0, 0, "Blood pressure percentiles for children by age, sex and height (2004 tables; "
                      "heights from the CDC 2000 growth charts)")
    for c, t in enumerate(head):
        sheet.write(2, c, t)
    row = 3
    for r in read_csv("bp_percentiles.csv"):
        if r["source"] != "nhbpep2004":
            continue
        hp = r["height_percentile"]
        height = float(heights[(r["sex"], r["age_years"])]["height_cm_p" + hp])
        values = [r["sex"], int(r["age_years"]), int(hp), height] + [
            int(r[k]) for k in ("sbp_p50", "sbp_p90", "sbp_p95", "sbp_p99",
                                "dbp_p50", "dbp_p90", "dbp_p95", "dbp_p99")]
        for c, v in enumerate(values):
            sheet.write(row, c, v)
        row += 1
    book.save(path)


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixture":
        texts = ["class T%d" % i for i in range(5)]
        write_percentiles(argv[2], fixture_tables(), texts, ["further 1", "further 2"])
        return 0
    if len(argv) != 1:
        print(__doc__)
        return 2
    os.makedirs(MINMAX, exist_ok=True)
    tables = factory_tables()
    for name in FACTORY_SETS:
        write_percentiles(os.path.join(MINMAX, name + "_percentiles.xls"), tables, CLASS_TEXTS, FURTHER_TEXTS)
        write_normatives(os.path.join(MINMAX, name + "_normatives.xls"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
