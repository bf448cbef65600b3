#!/usr/bin/env python3
"""Writes examples/sample.csv, the operation data file a new user opens first.

A mounting plate for a control panel: threads, plain holes, two elongated
holes (code 51) and a large hole (code 52); holes 17 to 20 are unused.
Lengths are in thousandths of a millimetre.
"""
from pathlib import Path

HEADER = [
    ("データ番号", "1024"),
    ("機種", "標準"),
    ("タイトル", "制御盤取付板（左）"),
    ("予備", ""),
]

# tool code, X, Y, material height, elongated length, diameter, angle, chamfer
HOLES = [
    (3, 15000, 15000, 6000, None, None, "", 1),       # M5(SUS)
    (3, 185000, 15000, 6000, None, None, "", 1),
    (3, 15000, 135000, 6000, None, None, "", 1),
    (3, 185000, 135000, 6000, None, None, "", 1),
    (12, 60000, 40000, 6000, None, None, "", 1),      # M8(SUS)
    (12, 140000, 40000, 6000, None, None, "", 1),
    (8, 60000, 110000, 6000, None, None, "", 0),      # M5(SS)
    (8, 140000, 110000, 6000, None, None, "", 0),
    (22, 100000, 20000, 6000, None, None, "", 1),     # Φ3.3(SUS)
    (23, 100000, 130000, 6000, None, None, "", 1),    # Φ4.2(SUS)
    (33, 30000, 75000, 6000, None, None, "", 0),      # Φ8.5(SUS)
    (42, 170000, 75000, 6000, None, None, "", 0),     # Φ10.0(SUS)
    (51, 75000, 75000, 6000, 20000, 6500, "0", 0),    # 長穴
    (51, 125000, 75000, 6000, 12500, 5500, "90", 0),  # 長穴
    (52, 100000, 75000, 6000, None, 32000, "", 0),    # 大穴
    (17, 100000, 55000, 6000, None, None, "", 1),     # M8(SS)
]
UNUSED = (0, None, None, None, None, None, "", 0)
HOLE_COUNT = 20

GROUPS = ["工具", "X座標", "Y座標", "材料高さ", "長穴長さ", "径", "角度", "面取り"]

def text(value):
    return "" if value is None else str(value)

def main():
    holes = HOLES + [UNUSED] * (HOLE_COUNT - len(HOLES))
    records = list(HEADER)
    for column, group in enumerate(GROUPS):
        for k, hole in enumerate(holes):
            records.append((f"{group}{k + 1}", text(hole[column])))
    assert len(records) == 164
    data = b"".join(label.encode("cp932") + b"," + value.encode("cp932") + b"\r\n" for label, value in records)
    path = Path(__file__).resolve().parent.parent / "examples/sample.csv"
    path.write_bytes(data)
    print(f"{len(records)} lines, {len(data)} bytes -> {path}")

if __name__ == "__main__":
    main()
