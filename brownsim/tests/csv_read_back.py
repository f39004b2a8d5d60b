#!/usr/bin/env python3
"""Reads a saved measurements CSV back as a reader outside the program would,
and checks it against what the window showed.

    csv_read_back.py READER CSV EXPECTED

READER is "csv" (Python's csv module, the "#" lines skipped) or "ssconvert"
(gnumeric's converter: the file opened as a spreadsheet, each cell with the
type the spreadsheet gave it). EXPECTED is a JSON file written by the test:

    {"header": {name: value, ...}, "date_not_before": ISO 8601,
     "sections": [{"columns": {name: [value or null, ...], ...}}, ...]}

Every section of the file (an empty line between two) must have, in its own
header line, each column named, holding exactly those values (null: an empty
cell) and nothing more below. Exit 0 when everything matches, 77 when READER
is not installed, 1 with the differences on standard error otherwise.
"""

import csv
import datetime
import gzip
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SKIP = 77


def read_with_csv(path):
    """The header block's fields and the sections' rows of text, by the csv module."""
    fields = {}
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        lines = []
        for line in f:
            if line.startswith("#"):
                name, _, value = line[1:].strip().partition(":")
                if name:
                    fields[name.strip()] = value.strip()
            else:
                lines.append(line)
    for row in csv.reader(lines):
        rows.append(row)
    return fields, split_sections(rows), None


def read_with_ssconvert(path):
    """As read_with_csv, but as gnumeric's spreadsheet opens the file; also
    the cells the spreadsheet did not take as numbers, by section, row and
    column."""
    converter = shutil.which("ssconvert")
    if not converter:
        print("ssconvert is not installed (Debian package gnumeric): not read as a spreadsheet", file=sys.stderr)
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as folder:
        book = os.path.join(folder, "book.gnumeric")
        # The C locale: a decimal point, as the program writes it.
        environment = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        done = subprocess.run([converter, "--export-type=Gnumeric_XmlIO:sax", path, book], env=environment,
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            print(f"ssconvert failed ({done.returncode}): {done.stderr.strip()}", file=sys.stderr)
            sys.exit(1)
        with gzip.open(book) as f:
            tree = ElementTree.parse(f)
    cells = {}
    for cell in tree.iter("{http://www.gnumeric.org/v10.dtd}Cell"):
        cells[(int(cell.get("Row")), int(cell.get("Col")))] = (int(cell.get("ValueType")), cell.text or "")
    last_row = max(row for row, _ in cells) if cells else -1
    fields = {}
    grid = []
    for r in range(last_row + 1):
        columns = [c for row, c in cells if row == r]
        row = [cells.get((r, c), (10, "")) for c in range(max(columns) + 1)] if columns else []
        if row and row[0][0] == 60 and row[0][1].startswith("#"):
            if len(row) > 1:
                return fail(f"row {r + 1}: the spreadsheet split a header line into {len(row)} cells")
            name, _, value = row[0][1][1:].strip().partition(":")
            if name:
                fields[name.strip()] = value.strip()
            continue
        grid.append(row)
    sections = split_sections(grid)
    # Below each section's header every cell that is not empty must be a
    # number to the spreadsheet (gnumeric's VALUE_FLOAT, 40), not text.
    texts = []
    for s, section in enumerate(sections):
        for r, row in enumerate(section[1:], start=2):
            for c, (kind, text) in enumerate(row):
                if kind not in (10, 40):
                    texts.append(f"section {s + 1}, row {r}, column {c + 1}: {text!r} (type {kind})")
    sections = [[[text for _, text in row] for row in section] for section in sections]
    return fields, sections, texts


def split_sections(rows):
    """Rows split at empty rows into sections, each first row its header."""
    sections = [[]]
    for row in rows:
        if not any(cell != "" and cell != (10, "") for cell in row):
            if sections[-1]:
                sections.append([])
            continue
        sections[-1].append(row)
    return [section for section in sections if section]


def same(text, expected):
    if expected is None:
        return text == ""
    if text == "":
        return False
    try:
        value = float(text)
    except ValueError:
        return False
    return math.isclose(value, expected, rel_tol=1e-9, abs_tol=1e-12)


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("csv", "ssconvert"):
        fail("usage: csv_read_back.py csv|ssconvert CSV EXPECTED")
    reader, path, expected_path = sys.argv[1:]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    fields, sections, texts = (read_with_csv if reader == "csv" else read_with_ssconvert)(path)

    problems = []
    names = list(fields)
    if names[:3] != ["program", "version", "date"]:
        problems.append(f"the header block opens with {names[:3]}, not program, version, date")
    for name, value in expected["header"].items():
        if fields.get(name) != value:
            problems.append(f"header field {name}: {fields.get(name)!r}, expected {value!r}")
    try:
        date = datetime.datetime.fromisoformat(fields.get("date", "").replace("Z", "+00:00"))
        not_before = datetime.datetime.fromisoformat(expected["date_not_before"].replace("Z", "+00:00"))
        now = datetime.datetime.now(datetime.timezone.utc)
        if date.utcoffset() != datetime.timedelta(0):
            problems.append(f"the date {fields['date']} is not in UTC")
        elif not not_before - datetime.timedelta(seconds=1) <= date <= now + datetime.timedelta(seconds=1):
            problems.append(f"the date {fields['date']} is not the time of the export")
    except ValueError:
        problems.append(f"the date {fields.get('date')!r} is not ISO 8601")

    if len(sections) != len(expected["sections"]):
        problems.append(f"{len(sections)} sections, expected {len(expected['sections'])}")
    for s, (section, want) in enumerate(zip(sections, expected["sections"]), start=1):
        header, rows = section[0], section[1:]
        for name, values in want["columns"].items():
            if name not in header:
                problems.append(f"section {s}: no column {name} in {header}")
                continue
            c = header.index(name)
            if len(rows) != len(values):
                problems.append(f"section {s}: {len(rows)} rows, expected {len(values)}")
                break
            for r, (row, value) in enumerate(zip(rows, values), start=2):
                text = row[c] if c < len(row) else ""
                if not same(text, value):
                    problems.append(f"section {s}, row {r}, {name}: {text!r}, expected {value}")
    if texts:
        problems.append("cells the spreadsheet took as text: " + "; ".join(texts[:5]))
    if problems:
        fail(f"{reader}: " + "\n".join(problems[:20]))
    total = sum(len(section) - 1 for section in sections)
    print(f"{reader}: {len(sections)} sections, {total} rows and the header block read back as shown")


if __name__ == "__main__":
    main()
