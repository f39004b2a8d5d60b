#!/usr/bin/env python3
"""Reads a trajectory back with ASE and compares it with what the core produced.

usage: trajectory_read_back.py TRAJECTORY EXPECTED.json

EXPECTED holds the cell, and for each frame its time and every particle's
x, y and two velocities as the program holds them; positions and
velocities must read back as the same 32-bit floats. Exits 77 where ASE is
not installed, 1 on a mismatch, saying what differs.
"""
import json
import sys

try:
    import ase.io
    import numpy
except ImportError as missing:
    print(f"python3-ase is not installed ({missing}): the trajectory is not read back", file=sys.stderr)
    sys.exit(77)


def main():
    path, expected_path = sys.argv[1:3]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    frames = ase.io.read(path, index=":", format="extxyz")
    problems = []
    if len(frames) != len(expected["frames"]):
        problems.append(f"{len(frames)} frames read, {len(expected['frames'])} written")
    for k, (atoms, want) in enumerate(zip(frames, expected["frames"])):
        where = f"frame {k}"
        cell = atoms.cell.array.tolist()
        if cell != expected["cell"]:
            problems.append(f"{where}: cell {cell}, expected {expected['cell']}")
        if list(atoms.pbc) != [False, False, False]:
            problems.append(f"{where}: periodic {list(atoms.pbc)}")
        if atoms.info.get("Time") != want["time"]:
            problems.append(f"{where}: Time={atoms.info.get('Time')}, expected {want['time']}")
        for key, value in expected["info"].items():
            if atoms.info.get(key) != value:
                problems.append(f"{where}: {key}={atoms.info.get(key)!r}, expected {value!r}")
        rows = numpy.array(want["particles"], dtype=numpy.float64).reshape(-1, 4)
        if len(atoms) != len(rows):
            problems.append(f"{where}: {len(atoms)} particles, expected {len(rows)}")
            continue
        read = numpy.column_stack(
            (atoms.positions[:, 0], atoms.positions[:, 1], atoms.arrays[expected["vx"]], atoms.arrays[expected["vy"]])
        )
        same = read.astype(numpy.float32) == rows.astype(numpy.float32)
        if not same.all() or (atoms.positions[:, 2] != 0).any():
            i, j = numpy.argwhere(~same)[0] if not same.all() else (0, 2)
            problems.append(f"{where}: particle {i + 1} column {j} reads {read[i, j]!r}, expected {rows[i, j]!r}")
    if problems:
        print("\n".join(problems[:20]), file=sys.stderr)
        sys.exit(1)
    print(f"ASE read {len(frames)} frames of {len(frames[0]) if frames else 0} particles, as written")


if __name__ == "__main__":
    main()
